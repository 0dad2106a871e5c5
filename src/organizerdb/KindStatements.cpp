#include "organizerdb/KindStatements.h"

namespace {

// What each use serves, and why the filters differ:
// - open: the open reads each table once, with " limit 0" added, to prove that the password
//   reads the file and that the table is there. No row is read, so the filter does not
//   count; the texts are the ones each working query has always started with.
// - load: the rows a stage reads and sends, and the row the stores read again to tell
//   whether the person changed it since. Contacts, tasks and notes of type '1' are the
//   person's items (other types, such as groups and folders, stay behind); a calendar row
//   with a type is an exception row, read with its series' master, and a deleted master is
//   not sent.
// - write: the rows a stage writes over, each found by its id, new rows appended through the
//   same query. Contacts go through every row of the table; the other kinds through the rows
//   they load.
// - stamp: sets `modified` of a row whose pair the mapping table stores, so that the row
//   counts as synchronized. Only the rows a pair may touch: a task marked deleted, or a task
//   or note of another type, keeps its stamp.
// - deleteRows: the rows of the items gone from the handheld. A task or note of another type
//   stays, even when its id is listed.
//
// clang-format off
constexpr KindStatements kKindStatements[] = {
    {.kind = RecordKind::Contacts,
     .table = "contacts",
     .attachments = 2,
     .open = "select * from Contacts where type='1'",
     .load = "select * from Contacts where type='1'",
     .write = "select * from contacts",
     .stamp = "update contacts set modified = ?1 where id = ?2",
     .deleteRows = "delete from contacts where ID in ({ids})"},
    {.kind = RecordKind::Tasks,
     .table = "tasks",
     .attachments = 1,
     .open = "select * from Tasks where type='1'",
     .load = "select * from tasks where type='1'",
     .write = "select * from tasks where type='1'",
     .stamp = "update tasks set modified = ?1 where id = ?2 and type='1' and deleted is null",
     .deleteRows = "delete from tasks where id in ({ids}) and type='1'"},
    {.kind = RecordKind::Appointments,
     .table = "calendar",
     .attachments = 0,
     .open = "select * from Calendar",
     .load = "select * from calendar where type is null and deleted is null",
     .write = "select * from calendar where type is null and deleted is null",
     .stamp = "update calendar set modified = ?1 where id = ?2",
     .deleteRows = "delete from calendar where id in ({ids})"},
    {.kind = RecordKind::Notes,
     .table = "notes",
     .attachments = 4,
     .open = "select * from notes where type='1'",
     .load = "select * from notes where type='1'",
     .write = "select * from notes where type='1'",
     .stamp = "update notes set modified = ?1 where id = ?2 and type='1'",
     .deleteRows = "delete from notes where id in ({ids}) and type='1'"},
};
// clang-format on

constexpr std::string_view kIdsMark = "{ids}";

constexpr bool inKindOrder() {
    int number = 0;
    for (const KindStatements& entry : kKindStatements) {
        if (static_cast<int>(entry.kind) != number++)
            return false;
    }
    return true;
}
static_assert(inKindOrder(), "one entry per kind, in the order of the kinds' numbers");

// A delete without its list would delete every row of the kind.
constexpr bool everyDeleteTakesItsIds() {
    for (const KindStatements& entry : kKindStatements) {
        if (entry.deleteRows.text().find(kIdsMark) == std::string_view::npos)
            return false;
    }
    return true;
}
static_assert(everyDeleteTakesItsIds(), "each deleteRows names the rows by \"{ids}\"");

}  // namespace

const KindStatements& kindStatements(RecordKind kind) {
    return kKindStatements[static_cast<int>(kind)];
}

std::span<const KindStatements> allKindStatements() {
    return kKindStatements;
}

std::string withIds(std::string_view statement, std::string_view ids) {
    std::string text(statement);
    const std::size_t at = text.find(kIdsMark);
    if (at != std::string::npos)
        text.replace(at, kIdsMark.size(), ids);
    return text;
}

std::string loadedRowStatement(RecordKind kind) {
    return std::string(kindStatements(kind).load) + " and id = ?1";
}

std::string attachmentsOfOwnerStatement(RecordKind kind) {
    return "select * from attachments where databaseid = " +
           std::to_string(kindStatements(kind).attachments.value()) + " and ownerid = ?1";
}

std::string deleteAttachmentsStatement(RecordKind kind, std::string_view ids) {
    return "delete from attachments where databaseid = " +
           std::to_string(kindStatements(kind).attachments.value()) + " and ownerid in (" +
           std::string(ids) + ")";
}
