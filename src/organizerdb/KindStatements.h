#pragma once
// Every statement the program runs on a kind's own table, one entry per kind and one field
// per use, so that the stores, the open and the mapping table read a kind's rows through the
// same text and the filters that differ by use are seen side by side:
//
//     const KindStatements& tasks = kindStatements(RecordKind::Tasks);
//     query.setText(std::string(tasks.load));                      // the rows the stage reads
//     query.setText(withIds(tasks.deleteRows, idList(ids)));       // the rows it deletes
//
// Statements with `?` parameters stay parameterized; a statement over a list of ids takes the
// list, built by idList from integers only, in place of its "{ids}".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/Kinds.h"

// One statement's text. It has no default, so an entry of the table that leaves a statement
// out does not compile.
class KindSql {
public:
    consteval KindSql(const char* text) : text_(text) {}  // NOLINT: the table spells texts
    constexpr operator std::string_view() const { return text_; }
    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// The `databaseid` that marks a row of `attachments` as a kind's; no default either.
class AttachmentsId {
public:
    consteval AttachmentsId(std::int64_t id) : id_(id) {}  // NOLINT: the table spells numbers
    constexpr std::int64_t value() const { return id_; }

private:
    std::int64_t id_;
};

struct KindStatements {
    RecordKind kind;
    KindSql table;              // the organizer table of the kind's rows
    AttachmentsId attachments;  // `attachments.databaseid` of the kind's attachments
    KindSql open;               // the open's proof read and the working query's first text
    KindSql load;               // the rows a stage reads; one row of them by `loadedRow`
    KindSql write;              // the rows a stage writes over, located by id
    KindSql stamp;              // the mapping table's mark: ?1 the stamp, ?2 the row's id
    KindSql deleteRows;         // the rows a stage deletes, by "{ids}"
};

// The entry of `kind`.
const KindStatements& kindStatements(RecordKind kind);

// Every entry, in the order of RecordKind's numbers.
std::span<const KindStatements> allKindStatements();

// `statement` with `ids` (an idList) in place of its "{ids}".
std::string withIds(std::string_view statement, std::string_view ids);

// The row of `id` (?1) among the rows `load` reads, as the stores read it again before a write.
std::string loadedRowStatement(RecordKind kind);

// The kind's attachments of the row of id ?1.
std::string attachmentsOfOwnerStatement(RecordKind kind);

// The kind's attachments whose owners are `ids` (an idList): the delete that follows the
// delete of their rows.
std::string deleteAttachmentsStatement(RecordKind kind, std::string_view ids);
