#pragma once
// The handheld's Pocket Outlook store as the device library sees it: an application that
// logs on to the store file (pim.vol), the default folders of contacts, tasks and
// appointments, their item collections, and the items themselves (PimItem.h).
//
// Operations that touch the store answer with a status: S_OK, S_FALSE for "nothing
// there", E_INVALIDARG for a request the store does not understand, E_FAIL when the store
// cannot do it (Application::LastError says why).
//
//     poom::Application application(device::storePath());
//     application.Logon();
//     poom::Folder folder;
//     application.GetDefaultFolder(poom::kFolderTasks, folder);
//     std::optional<poom::PimItem> task;
//     folder.Items().Find("[Oid]=42", task);

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "platform/device/pim/PimItem.h"
#include "platform/device/pim/Properties.h"

namespace poom {

class StoreFile;

inline constexpr int kFolderCalendar = 9;
inline constexpr int kFolderContacts = 10;
inline constexpr int kFolderTasks = 13;

// The items of one folder, in the order in which they were first saved.
class Items {
public:
    common::HRESULT Count(int& count) const;
    // The index-th item, from 1; E_INVALIDARG with no item outside 1..count.
    common::HRESULT Item(int index, std::optional<PimItem>& item) const;
    // The OIDs of all the folder's items, in the order Item gives them, read at once: a
    // list by index would read the items one by one.
    common::HRESULT Oids(std::vector<std::int32_t>& oids) const;
    // The item a restriction of exactly the form "[Oid]=N" names (N decimal, optionally
    // negative for identifiers of 2^31 and above): S_OK with the item, or with none when
    // the folder has no such item. Any other text is E_INVALIDARG; it never reaches SQL.
    common::HRESULT Find(std::string_view restriction, std::optional<PimItem>& item) const;
    // A new, unsaved item of the folder's kind.
    common::HRESULT Add(std::optional<PimItem>& item) const;

    // Saves and deletes from BeginGroup to CommitGroup go to the store in one transaction
    // (StoreFile.h); AbortGroup drops what the group did. E_FAIL when the store cannot.
    common::HRESULT BeginGroup() const;
    common::HRESULT CommitGroup() const;
    void AbortGroup() const;

private:
    friend class Folder;
    Items(ItemKind kind, std::shared_ptr<StoreFile> store)
        : kind_(kind), store_(std::move(store)) {}

    ItemKind kind_;
    std::shared_ptr<StoreFile> store_;
};

class Folder {
public:
    Folder() = default;
    ItemKind Kind() const { return kind_; }
    Items GetItems() const { return Items(kind_, store_); }

private:
    friend class Application;
    ItemKind kind_ = ItemKind::Contact;
    std::shared_ptr<StoreFile> store_;
};

// Whether logging on may make a new store where there is none. The handheld's own apps may;
// the device library may not: a store that has gone missing must not read as an empty one.
enum class MissingStore { Create, Fail };

class Application {
public:
    explicit Application(std::filesystem::path storePath,
                         MissingStore missing = MissingStore::Create);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens the store, creating it when the file is new (unless MissingStore::Fail, which
    // fails on a missing file). E_FAIL for a file that is not a store (LastError says why),
    // which is left untouched.
    common::HRESULT Logon();
    // Closes the store; items and folders obtained before then fail from now on.
    common::HRESULT Logoff();
    // 9 calendar, 10 contacts, 13 tasks; E_INVALIDARG for any other id, E_FAIL before logon.
    common::HRESULT GetDefaultFolder(int id, Folder& folder);
    const std::string& LastError() const;

private:
    std::filesystem::path storePath_;
    MissingStore missing_;
    std::shared_ptr<StoreFile> store_;
    std::string error_;
};

// The OID a restriction names, when it has exactly the form "[Oid]=N".
std::optional<std::uint32_t> parseOidRestriction(std::string_view restriction);

}  // namespace poom
