#pragma once
// The types of a contact field, as the organizer's catalogue (`fieldtype`) and its field rows
// (`FieldType`) number them: what kind of value each type holds, in which column of
// `ContactsFields`, which has-flag of the contact a written value sets, and whether the date
// counts for the contact's reminder. Every reader of a type number asks this table.
//
//   contactFieldType(1).kind    == ContactValueKind::Text, column "ContentsString", Phone
//   contactFieldType(4).reminds == true (an anniversary)
//   contactFieldType(9).kind    == ContactValueKind::None: a type that carries no value

#include <array>
#include <cstdint>
#include <string_view>

enum class ContactValueKind { None, Memo, Text, Date };

// The flag of the contact row that a written value of the type sets to "Y".
enum class ContactAddressFlag { None, Phone, Email, Internet };

struct ContactFieldType {
    std::int32_t number = 0;
    ContactValueKind kind = ContactValueKind::None;
    std::string_view column;  // the column of `ContactsFields` that holds the value
    ContactAddressFlag flag = ContactAddressFlag::None;
    bool reminds = false;  // a date the contact's next reminder counts
};

inline constexpr std::array<ContactFieldType, 6> kContactFieldTypes{{
    {0, ContactValueKind::Memo, "ContentsMemo", ContactAddressFlag::None, false},
    {1, ContactValueKind::Text, "ContentsString", ContactAddressFlag::Phone, false},
    {2, ContactValueKind::Text, "ContentsString", ContactAddressFlag::Email, false},
    {3, ContactValueKind::Text, "ContentsString", ContactAddressFlag::Internet, false},
    {4, ContactValueKind::Date, "ContentsDate", ContactAddressFlag::None, true},
    {5, ContactValueKind::Date, "ContentsDate", ContactAddressFlag::None, false},
}};

// The table's row of a type number; a number outside the table holds no value.
constexpr ContactFieldType contactFieldType(std::int32_t number) {
    for (const ContactFieldType& type : kContactFieldTypes) {
        if (type.number == number) {
            return type;
        }
    }
    ContactFieldType none;
    none.number = number;
    return none;
}

constexpr ContactValueKind valueKindOf(std::int32_t number) {
    return contactFieldType(number).kind;
}
