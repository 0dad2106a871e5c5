#pragma once
// Contacts in exchange documents: the "contact" element written from and read into a
// contact record with its fields. Only the fields the person chose take part; the caller
// says which those are and adds the fields read from a document, typed as the organizer's
// catalogue types them.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cebridge/xml/XMLMgr.h"
#include "convert/ContactFieldTypes.h"
#include "convert/Records.h"
#include "platform/win/Reporting.h"

// A symbolic field name and the handheld element that carries it. "AB_ANNIVESARY" is
// spelled so everywhere, the organizer's field map included.
struct ContactFieldElement {
    std::string_view fieldName;
    std::u16string_view element;
};
extern const std::array<ContactFieldElement, 43> kContactFieldElements;

// The element of a symbolic field name, or empty when the name has none.
std::u16string_view contactElementOf(std::string_view fieldName);
// The symbolic field name of an element, or empty when the element carries no field.
std::string_view contactFieldOf(std::u16string_view element);

// What the handheld can hold of a contact: its birthday, its notes and one value for each field
// name that has an element, a text for the 42 text elements and a date for the anniversary.
// An organizer contact may hold more (several rows of one field, rows whose type holds
// another kind of value); those rows neither travel nor take part in the comparison, and the
// handheld's copy written over the contact leaves them as they are.
enum class HeldValue { None, Text, Date };

// What the element of a field name carries; None for a name without an element.
HeldValue heldValueOf(std::string_view fieldName);

// Whether a value of `kind` is one the handheld holds as `held`: memos and strings as its
// texts, dates (of either date type) as its anniversary.
constexpr bool holdsKind(HeldValue held, ContactValueKind kind) {
    switch (held) {
        case HeldValue::Text:
            return kind == ContactValueKind::Memo || kind == ContactValueKind::Text;
        case HeldValue::Date:
            return kind == ContactValueKind::Date;
        case HeldValue::None:
            break;
    }
    return false;
}

// Picks, one field after another in the contact's order (the organizer's rows by `Rno`), the
// fields the handheld holds: of each field name, matched without regard to case, the first
// whose kind of value its element carries. Whether that field holds a value does not matter:
// an emptied first row is still the one its field travels in, so that a later row does not
// take its place the next time round.
//
//     HeldFieldPicker picker;
//     picker.take("AB_WORKTEL", ContactValueKind::Date)  == false  (a date is no telephone)
//     picker.take("AB_WORKTEL", ContactValueKind::Text)  == true
//     picker.take("ab_worktel", ContactValueKind::Text)  == false  (the field already travels)
class HeldFieldPicker {
public:
    bool take(std::string_view fieldName, ContactValueKind kind);

private:
    std::set<std::string> taken_;
};

// The fields of `contact` that the handheld holds, in the contact's order.
std::vector<const xAddrBookField*> heldFields(const xAddrBookData& contact);

// Whether the person chose to synchronize the field of this symbolic name.
using IsFieldSelected = std::function<bool(std::string_view fieldName)>;
// Adds the field `fieldName` with the value text the document gave to `contact`, at
// position `rno`, when it is chosen; the contacts store's AddDeviceField.
using AddDeviceFieldFunction =
    std::function<void(xAddrBookData& contact, std::int32_t rno, std::string_view fieldName,
                       std::string_view valueText)>;

// The caption and text of the box shown for a chosen field that no element carries.
inline constexpr std::string_view kUnmappedFieldCaption = "QY PPC Sync";
inline constexpr std::string_view kUnmappedFieldText = "Поле незамапилось";

// Appends "Oid", "Birthday", "Notes" when present and one element per chosen field that the
// handheld holds, in the order of the contact's fields. A chosen field without an element
// shows the box and is left out; the fields the handheld cannot hold are left out without
// one. A chosen anniversary that the contact lacks goes as the empty date (year 4501).
void writeContactDocument(CXMLMgr& xml, const xAddrBookData& contact, XMLNode element,
                          const IsFieldSelected& isSelected, win::MessageBoxes& boxes);

// Fills `contact` from the children of `element`, adding its fields through `addField`
// with dates as short-date text. A number or a date that does not parse raises
// common::ConversionError.
void readContactDocument(CXMLMgr& xml, XMLNode element, xAddrBookData& contact,
                         const AddDeviceFieldFunction& addField);
