#include "convert/ContactDocument.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/AsciiCase.h"
#include "common/DateTime.h"
#include "common/ExchangeNames.h"
#include "common/Trim.h"
#include "convert/ContactFieldTypes.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"

// The element names are literals, so each view is zero-terminated and can be handed to the
// document manager as a C string.
const std::array<ContactFieldElement, 43> kContactFieldElements{{
    {"AB_FIRSTNAME", u"FirstName"},
    {"AB_MIDDLENAME", u"MiddleName"},
    {"AB_LASTNAME", u"LastName"},
    {"AB_SUFFIX", u"Suffix"},
    {"AB_TITLE", u"Title"},
    {"AB_JOB", u"JobTitle"},
    {"AB_COMPANY", u"CompanyName"},
    {"AB_DEPARTMENT", u"Department"},
    {"AB_OFFICELOC", u"OfficeLocation"},
    {"AB_ASSISTANT", u"AssistantName"},
    {"AB_ASSISTANTTEL", u"AssistantTelephoneNumber"},
    {"AB_WORKTEL", u"BusinessTelephoneNumber"},
    {"AB_WORKTEL2", u"Business2TelephoneNumber"},
    {"AB_WORKFAX", u"BusinessFaxNumber"},
    {"AB_HOMETEL", u"HomeTelephoneNumber"},
    {"AB_HOMETEL2", u"Home2TelephoneNumber"},
    {"AB_HOMEFAX", u"HomeFaxNumber"},
    {"AB_MOBILETEL", u"MobileTelephoneNumber"},
    {"AB_CARTEL", u"CarTelephoneNumber"},
    {"AB_PAGER", u"PagerNumber"},
    {"AB_RADIOTEL", u"RadioTelephoneNumber"},
    {"AB_EMAIL", u"Email1Address"},
    {"AB_EMAIL2", u"Email2Address"},
    {"AB_EMAIL3", u"Email3Address"},
    {"AB_WEBPAGE", u"WebPage"},
    {"AB_SPOUSE", u"Spouse"},
    {"AB_CHILDREN", u"Children"},
    {"AB_ANNIVESARY", xmlname::Anniversary},
    {"AB_HOMEADDR_STREET", u"HomeAddressStreet"},
    {"AB_HOMEADDR_CITY", u"HomeAddressCity"},
    {"AB_HOMEADDR_STATE", u"HomeAddressState"},
    {"AB_HOMEADDR_ZIP", u"HomeAddressPostalCode"},
    {"AB_HOMEADDR_COUNTRY", u"HomeAddressCountry"},
    {"AB_WORKADDR_STREET", u"BusinessAddressStreet"},
    {"AB_WORKADDR_CITY", u"BusinessAddressCity"},
    {"AB_WORKADDR_STATE", u"BusinessAddressState"},
    {"AB_WORKADDR_ZIP", u"BusinessAddressPostalCode"},
    {"AB_WORKADDR_COUNTRY", u"BusinessAddressCountry"},
    {"AB_OTHERADDR_STREET", u"OtherAddressStreet"},
    {"AB_OTHERADDR_CITY", u"OtherAddressCity"},
    {"AB_OTHERADDR_STATE", u"OtherAddressState"},
    {"AB_OTHERADDR_ZIP", u"OtherAddressPostalCode"},
    {"AB_OTHERADDR_COUNTRY", u"OtherAddressCountry"},
}};

namespace {

constexpr std::string_view kAnniversaryField = "AB_ANNIVESARY";
constexpr std::string_view kLastNameField = "AB_LASTNAME";
constexpr std::string_view kFirstNameField = "AB_FIRSTNAME";

// The text a field is sent with: memos lose the line ends and blanks the organizer keeps
// around them, strings go as they are, and other types carry no text.
std::string_view valueTextOf(const xAddrBookField& field) {
    switch (valueKindOf(field.fieldType)) {
        case ContactValueKind::Memo:
            return common::trimmed(field.memoValue);
        case ContactValueKind::Text:
            return field.stringValue;
        case ContactValueKind::Date:
        case ContactValueKind::None:
            break;
    }
    return {};
}

bool hasFieldNamed(const std::vector<const xAddrBookField*>& fields, std::string_view fieldName) {
    return std::ranges::any_of(fields, [fieldName](const xAddrBookField* field) {
        return common::equalsIgnoringCase(field->fieldName, fieldName);
    });
}

// The last name trades order numbers with the first entry and the first name with the
// second, one exchange after the other as the list is walked, so that the organizer shows
// the names first in the usual case. The exchanges are kept as the organizer's contacts
// have always been numbered, even where a later one undoes an earlier one.
void putNamesFirst(RecordList<xAddrBookField>& fields) {
    for (auto& field : fields) {
        if (field->fieldName == kLastNameField) {
            std::swap(field->rno, fields.front()->rno);
        }
        if (field->fieldName == kFirstNameField && fields.size() > 1) {
            std::swap(field->rno, fields[1]->rno);
        }
    }
}

}  // namespace

// Symbolic names are matched without regard to case, as the field map matches them, so a
// map that spells a name differently still sends the field.
std::u16string_view contactElementOf(std::string_view fieldName) {
    for (const ContactFieldElement& row : kContactFieldElements) {
        if (common::equalsIgnoringCase(row.fieldName, fieldName)) {
            return row.element;
        }
    }
    return {};
}

HeldValue heldValueOf(std::string_view fieldName) {
    const std::u16string_view element = contactElementOf(fieldName);
    if (element.empty()) {
        return HeldValue::None;
    }
    return element == xmlname::Anniversary ? HeldValue::Date : HeldValue::Text;
}

bool HeldFieldPicker::take(std::string_view fieldName, ContactValueKind kind) {
    if (!holdsKind(heldValueOf(fieldName), kind)) {
        return false;
    }
    return taken_.insert(common::foldedCase(fieldName)).second;
}

std::vector<const xAddrBookField*> heldFields(const xAddrBookData& contact) {
    std::vector<const xAddrBookField*> held;
    HeldFieldPicker picker;
    for (const auto& field : contact.fields) {
        if (picker.take(field->fieldName, valueKindOf(field->fieldType))) {
            held.push_back(field.get());
        }
    }
    return held;
}

std::string_view contactFieldOf(std::u16string_view element) {
    for (const ContactFieldElement& row : kContactFieldElements) {
        if (row.element == element) {
            return row.fieldName;
        }
    }
    return {};
}

void writeContactDocument(CXMLMgr& xml, const xAddrBookData& contact, XMLNode element,
                          const IsFieldSelected& isSelected, win::MessageBoxes& boxes) {
    appendNumberElement(xml, element, xmlname::Oid, contact.oid);
    appendDateElement(xml, element, xmlname::Birthday, contact.birthday);
    if (contact.notes) {
        appendTextElement(xml, element, xmlname::Notes, bufferText(contact.notes));
    }
    // Only the field a name travels in is sent: the handheld keeps the last of several
    // elements of one name, and a later row would overwrite the first.
    const std::vector<const xAddrBookField*> held = heldFields(contact);
    for (const auto& field : contact.fields) {
        if (!isSelected(field->fieldName)) {
            continue;
        }
        const std::u16string_view name = contactElementOf(field->fieldName);
        if (name.empty()) {
            boxes.showMessage(kUnmappedFieldCaption, kUnmappedFieldText, win::MessageIcon::Warning);
        } else if (std::ranges::find(held, field.get()) == held.end()) {
            continue;
        } else if (name == xmlname::Anniversary) {
            appendDateElement(xml, element, xmlname::Anniversary, field->dateValue);
        } else {
            appendTextElement(xml, element, name.data(), valueTextOf(*field));
        }
    }
    // The handheld keeps the dates a document leaves out, so a chosen anniversary that the
    // contact no longer has is sent as the empty date, which empties the handheld's.
    if (isSelected(kAnniversaryField) && !hasFieldNamed(held, kAnniversaryField)) {
        appendDateElement(xml, element, xmlname::Anniversary, 0);
    }
}

void readContactDocument(CXMLMgr& xml, XMLNode element, xAddrBookData& contact,
                         const AddDeviceFieldFunction& addField) {
    std::string firstName;
    std::string lastName;
    std::int32_t fieldCount = 0;
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Oid) {
            contact.oid = elementNumber(xml, child);
        } else if (name == xmlname::Birthday) {
            contact.birthday = readDateElement(xml, child);
        } else if (name == xmlname::Notes) {
            setBuffer(contact.notes, contact.notesLength, elementText(xml, child));
        } else if (name == xmlname::Anniversary) {
            // The organizer keeps an anniversary as a day: the time of day stays behind.
            const std::string day = common::formatShortDate(readDateElement(xml, child));
            addField(contact, fieldCount++, kAnniversaryField, day);
        } else if (const std::string_view field = contactFieldOf(name); !field.empty()) {
            const std::string value = elementText(xml, child);
            if (field == kFirstNameField) {
                firstName = value;
            } else if (field == kLastNameField) {
                lastName = value;
            }
            // Every field element takes its order number, chosen or not, so that the chosen
            // ones keep the places the handheld gave them.
            addField(contact, fieldCount++, field, value);
        }
    }
    contact.name = std::string(common::trimmed(lastName + " " + firstName));
    putNamesFirst(contact.fields);
}
