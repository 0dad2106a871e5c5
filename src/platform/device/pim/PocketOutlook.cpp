/*
 * Opens the store for an application and serves its items by kind. Logon opens one StoreFile,
 * GetDefaultFolder hands it to a folder together with an item kind, and Items passes its own kind
 * and store to the calls that count, find, load and add. The store is shared, so folders and items
 * can outlive Logoff, but what they then hold is a closed store. Methods with an output argument
 * mostly empty it first, so a refused call leaves no old result behind.
 */
#include "platform/device/pim/PocketOutlook.h"

#include <charconv>

#include "platform/device/pim/StoreFile.h"

namespace poom {

// Accepts exactly "[Oid]=" followed by decimal digits, with an optional minus sign; spaces and a
// plus sign are refused.
std::optional<std::uint32_t> parseOidRestriction(std::string_view restriction) {
    constexpr std::string_view prefix = "[Oid]=";
    if (!restriction.starts_with(prefix)) {
        return std::nullopt;
    }
    std::string_view number = restriction.substr(prefix.size());
    bool negative = number.starts_with('-');
    std::string_view digits = negative ? number.substr(1) : number;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits alone can still overflow 64 bits, which from_chars reports as an error.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Signed 32-bit for negative numbers, and the unsigned identifier itself for the rest.
    if (negative) {
        if (magnitude > 0x80000000u) {
            return std::nullopt;
        }
        // Negated in 64 bits, then cut to 32: -1 becomes 4294967295, the same identifier as when
        // written unsigned. The lowest value accepted, -2147483648, becomes 2147483648.
        return static_cast<std::uint32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(magnitude);
}

common::HRESULT Items::Count(int& count) const {
    count = 0;
    return store_ ? store_->count(kind_, count) : common::E_FAIL;
}

common::HRESULT Items::Item(int index, std::optional<PimItem>& item) const {
    item.reset();
    if (!store_) {
        return common::E_FAIL;
    }
    std::uint32_t oid = 0;
    common::HRESULT result = store_->oidAt(kind_, index, oid);
    // Only S_OK leads to a load. Any other success code becomes E_INVALIDARG, so that the caller
    // does not take an empty item for a found one.
    if (result != common::S_OK) {
        return common::FAILED(result) ? result : common::E_INVALIDARG;
    }
    return store_->load(kind_, oid, item);
}

common::HRESULT Items::Oids(std::vector<std::int32_t>& oids) const {
    oids.clear();
    if (!store_) {
        return common::E_FAIL;
    }
    std::vector<std::uint32_t> stored;
    common::HRESULT result = store_->oids(kind_, stored);
    // Signed bit for bit, as PimItem::Oid reports them.
    oids.reserve(stored.size());
    // An identifier of 3000000000 is reported as -1294967296, a form that Find accepts back.
    for (std::uint32_t oid : stored) {
        oids.push_back(static_cast<std::int32_t>(oid));
    }
    return result;
}

common::HRESULT Items::Find(std::string_view restriction, std::optional<PimItem>& item) const {
    item.reset();
    std::optional<std::uint32_t> oid = parseOidRestriction(restriction);
    if (!oid) {
        return common::E_INVALIDARG;
    }
    if (!store_) {
        return common::E_FAIL;
    }
    // 0 is the identifier of items not yet saved, so it matches nothing and the store is not
    // asked. The answer is S_OK without an item: callers must look at `item` as well as the
    // status.
    return *oid == 0 ? common::S_OK : store_->load(kind_, *oid, item);
}

common::HRESULT Items::Add(std::optional<PimItem>& item) const {
    item.reset();
    // Nothing here goes on to use the store, so a closed one has to be noticed by asking. The new
    // item is only in memory until its Save.
    if (!store_ || !store_->isOpen()) {
        return common::E_FAIL;
    }
    item = PimItem(kind_, store_, false);
    return common::S_OK;
}

// The group is begun on the store without naming a kind; the same holds for committing and
// aborting it.
common::HRESULT Items::BeginGroup() const {
    return store_ ? store_->beginGroup() : common::E_FAIL;
}

common::HRESULT Items::CommitGroup() const {
    return store_ ? store_->commitGroup() : common::E_FAIL;
}

void Items::AbortGroup() const {
    if (store_) {
        store_->abortGroup();
    }
}

Application::Application(std::filesystem::path storePath, MissingStore missing)
    : storePath_(std::move(storePath)), missing_(missing) {}

Application::~Application() {
    Logoff();
}

common::HRESULT Application::Logon() {
    // A store that is held but closed does not count as logged on and is opened anew.
    if (store_ && store_->isOpen()) {
        return common::S_OK;
    }
    error_.clear();
    // The message goes to `error_` because a failed open may leave no store to ask for it.
    return StoreFile::open(storePath_, store_, error_, missing_ == MissingStore::Create);
}

common::HRESULT Application::Logoff() {
    if (store_) {
        // Closed explicitly, since folders and items may share the store and dropping this pointer
        // alone would leave it open.
        store_->close();
        store_.reset();
    }
    return common::S_OK;
}

common::HRESULT Application::GetDefaultFolder(int id, Folder& folder) {
    if (!store_) {
        error_ = "not logged on to the store";
        return common::E_FAIL;
    }
    switch (id) {
        case kFolderCalendar:
            folder.kind_ = ItemKind::Appointment;
            break;
        case kFolderContacts:
            folder.kind_ = ItemKind::Contact;
            break;
        case kFolderTasks:
            folder.kind_ = ItemKind::Task;
            break;
        default:
            error_ = "no default folder " + std::to_string(id);
            return common::E_INVALIDARG;
    }
    // Set only for a known id, so a refused call leaves the folder as it was.
    folder.store_ = store_;
    return common::S_OK;
}

const std::string& Application::LastError() const {
    // The store's own message takes precedence; `error_` serves when there is no store or it has
    // nothing to report.
    return store_ && !store_->lastError().empty() ? store_->lastError() : error_;
}

}  // namespace poom
