#pragma once
// The store's file: an SQLite database (pim.vol) holding items, their property values,
// repetition patterns and exceptions, and the counter that hands out OIDs. Internal to the
// store; the object model above is the way in.
//
// OIDs come from a counter kept in the file, so that an identifier is never given twice,
// not after a delete and not after the store is closed and opened again. Every statement
// binds its values; every write is one transaction, and every load reads its item inside
// one read transaction, so that another process's write never lands between its statements.
//
// The statements of the hot paths are prepared once per open store and kept; each is reset
// after every use, so that no lock is held between operations and another connection's
// commit is seen by the next one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Status.h"
#include "platform/device/pim/Properties.h"

struct sqlite3;
struct sqlite3_stmt;

namespace poom {

class PimItem;

class StoreFile : public std::enable_shared_from_this<StoreFile> {
public:
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // Opens the store at `path`, creating its tables when the file is new or empty. A file
    // that is not such a store fails with E_FAIL and `error` saying why; it is left as it was.
    // Without `create`, a missing file fails the same way instead of becoming a new store.
    // A store made before the index of items by kind gains it here; one that cannot take it
    // now (read-only, or another process writing) opens without it and answers the same.
    static common::HRESULT open(const std::filesystem::path& path,
                                std::shared_ptr<StoreFile>& store, std::string& error,
                                bool create = true);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // What the last failing operation met, for a person to read.
    const std::string& lastError() const { return lastError_; }

    common::HRESULT count(ItemKind kind, int& count);
    // The OID of the index-th item of a kind (1-based, in order of creation); S_FALSE when
    // there is none.
    common::HRESULT oidAt(ItemKind kind, int index, std::uint32_t& oid);
    // The OIDs of every item of a kind, in order of creation (ascending OID), in one read.
    common::HRESULT oids(ItemKind kind, std::vector<std::uint32_t>& oids);
    // The item with `oid` if it is of `kind`; none otherwise.
    common::HRESULT load(ItemKind kind, std::uint32_t oid, std::optional<PimItem>& item);
    common::HRESULT save(PimItem& item);
    common::HRESULT remove(const PimItem& item);

    // A group: the saves and removes from beginGroup to commitGroup share one transaction,
    // so that many items cost one durable commit. Each of them is a savepoint that a failure
    // rolls back alone. A commit that fails rolls the whole group back; abortGroup (or
    // closing) rolls back a group not committed.
    common::HRESULT beginGroup();
    common::HRESULT commitGroup();
    void abortGroup();

private:
    void limitToCapacity(const std::filesystem::path& path);
    StoreFile() = default;
    common::HRESULT fail(const std::string& what);
    common::HRESULT checkOpen();
    bool execute(const char* sql);
    void addKindIndex();
    // The statement for `sql` (a literal of StoreFile.cpp), prepared at its first use.
    sqlite3_stmt* cached(const char* sql);
    void savePattern(const PimItem& item, std::uint32_t oid);
    void loadPattern(PimItem& item);

    sqlite3* db_ = nullptr;
    std::string lastError_;
    // Keyed by the text of the statement, which lives as long as the program.
    std::unordered_map<std::string_view, sqlite3_stmt*> statements_;
    bool group_ = false;
};

}  // namespace poom
