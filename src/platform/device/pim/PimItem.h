#pragma once
// One contact, task or appointment of the Pocket Outlook store. An item is a set of typed
// property values held in memory: setters change only the item, Save writes it to the store
// in one transaction, and the first Save gives it its OID.
//
// The properties of each kind are those of the catalogue (Properties.h). Getters of a name
// the kind does not have read as an unset property (empty text, 0, false, no date); setters
// refuse it. Tasks and appointments may repeat: their pattern is saved with them, and
// IsRecurring reads whether they carry one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/DateTime.h"
#include "common/Status.h"
#include "platform/device/pim/Properties.h"
#include "platform/device/pim/Recurrence.h"

namespace poom {

class StoreFile;

class PimItem {
public:
    PimItem(PimItem&&) noexcept;
    PimItem& operator=(PimItem&&) noexcept;
    ~PimItem();

    // One property's value, of the type the catalogue gives its name.
    using Value = std::variant<std::string, std::int32_t, common::DateTime>;

    // An item of no store: it takes and gives values, patterns and exceptions as a stored
    // one does, but cannot be saved or deleted. The desktop fills one from a document it is
    // about to send, to read the document back as the handheld will.
    static PimItem Unstored(ItemKind kind) { return PimItem(kind, nullptr, false); }

    ItemKind Kind() const { return kind_; }
    // The store's 32-bit identifier, as a signed value bit for bit (identifiers of 2^31 and
    // above are negative); 0 until the item is first saved. A changed occurrence reports
    // its series' identifier.
    std::int32_t Oid() const { return static_cast<std::int32_t>(oid_); }

    std::string Text(std::string_view name) const;
    std::int32_t Number(std::string_view name) const;
    bool Flag(std::string_view name) const;
    common::DateTime Date(std::string_view name) const;

    // E_INVALIDARG for an unknown or read-only name, a name of another type, or a refused
    // value (Importance outside 0..2, a date outside the years 1 to 9999). A date in the
    // year 4501 clears the property. Setting Complete also keeps DateCompleted: today when
    // the task becomes complete, no date when it is no longer complete.
    common::HRESULT SetText(std::string_view name, std::string_view value);
    common::HRESULT SetNumber(std::string_view name, std::int32_t value);
    common::HRESULT SetFlag(std::string_view name, bool value);
    common::HRESULT SetDate(std::string_view name, common::DateTime value);

    // The item's repetition pattern; none for contacts and changed occurrences. A task or
    // appointment that does not repeat yields a fresh pattern drawn from its start and end;
    // it repeats once a pattern value is set.
    RecurrencePattern* GetRecurrencePattern();
    // Makes the item a single one again, dropping its pattern and exceptions.
    void ClearRecurrencePattern();

    // The exception for the occurrence on `day` of a repeating appointment: the existing one
    // for that day, else a new changed occurrence whose values are the series' moved to that
    // day (Delete() it to delete the occurrence instead). None when the item is not a
    // repeating appointment. Which days the pattern yields is not checked.
    RecurrenceException* AddRecurrenceException(common::DateTime day);

    // Writes the item in one transaction. E_FAIL when the store is closed, the item was
    // deleted or is a changed occurrence (saved with its series), or the store refuses it.
    common::HRESULT Save();
    // Removes a saved item with its pattern and exceptions; its OID is never given again.
    common::HRESULT Delete();

private:
    friend class StoreFile;
    friend class Items;
    PimItem(ItemKind kind, std::shared_ptr<StoreFile> store, bool occurrence);
    const Value* find(std::string_view name) const;
    common::HRESULT set(std::string_view name, PropertyType type, Value value);

    ItemKind kind_;
    std::shared_ptr<StoreFile> store_;
    bool occurrence_;
    bool deleted_ = false;
    std::uint32_t oid_ = 0;
    std::map<std::string, Value, std::less<>> values_;
    std::optional<RecurrencePattern> pattern_;
};

}  // namespace poom
