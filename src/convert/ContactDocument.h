#pragma once
// Contacts in exchange documents: the "contact" element written from and read into a
// contact record with its fields. Only the fields the person chose take part; the caller
// says which those are and adds the fields read from a document, typed as the organizer's
// catalogue types them.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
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

// Appends "Oid", "Birthday", "Notes" when present and one element per chosen field, in the
// order of the contact's fields. A chosen field without an element shows the box and is
// left out. A chosen anniversary that the contact lacks goes as the empty date (year 4501).
void writeContactDocument(CXMLMgr& xml, const xAddrBookData& contact, XMLNode element,
                          const IsFieldSelected& isSelected, win::MessageBoxes& boxes);

// Fills `contact` from the children of `element`, adding its fields through `addField`
// with dates as short-date text. A number or a date that does not parse raises
// common::ConversionError.
void readContactDocument(CXMLMgr& xml, XMLNode element, xAddrBookData& contact,
                         const AddDeviceFieldFunction& addField);
