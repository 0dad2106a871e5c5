#pragma once
// What tasks and appointments share in their documents: the element values (numbers,
// 16-bit flags, texts), the recurrence block, and the appointment children that both the
// appointment document and a changed occurrence of a series carry.

#include <cstdint>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "platform/device/pim/PimItem.h"
#include "platform/device/pim/Recurrence.h"

namespace cebridge {

// How the handheld writes a true flag.
inline constexpr std::int32_t kTrueFlag = -1;

// An element's text as a number; 0 when it is no 32-bit decimal number, as the store's
// own conversion would give.
std::int32_t ReadNumberElement(XMLNode element);
// An element's number taken as a 16-bit flag: any value whose low 16 bits are not all zero
// is true.
bool ReadFlagElement(XMLNode element);

// Adds `name` under `parent` with `value` in decimal.
void WriteNumberElement(XMLNode parent, const char16_t* name, std::int32_t value);
// Adds `name` under `parent` with the item's UTF-8 text property `property`, unless empty.
void WriteTextElement(XMLNode parent, const char16_t* name, const poom::PimItem& item,
                      std::string_view property);
// Sets the item's text property `property` to the element's text.
void ApplyTextElement(XMLNode element, poom::PimItem& item, std::string_view property);

// Adds to `parent` the thirteen values of the pattern, dates always written, and, when the
// pattern has an exception collection, the "Exceptions" block with one "Exception" per
// exception (a changed occurrence with its appointment).
void WriteRecurrence(XMLNode parent, poom::RecurrencePattern& pattern);

// Sets the pattern from the children of a "Recurrence" element in document order, each
// overriding what an earlier one implied. Values the pattern refuses are skipped;
// exceptions never travel this way, so an "Exceptions" child changes nothing.
void ApplyRecurrence(XMLNode element, poom::RecurrencePattern& pattern);

// Adds the appointment's children to `parent`. Inside an exception the occurrence's
// "Recurring" and "Recurrence" are left out: an occurrence does not repeat on its own.
// Defined with the appointment exports.
void WriteAppointmentChildren(poom::PimItem& item, XMLNode parent, bool inException);

}  // namespace cebridge
