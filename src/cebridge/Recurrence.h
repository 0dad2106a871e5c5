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

// Each reader and writer below works on the manager it is given: the desktop passes its
// own, to read a document back as the handheld will; the device library the manager that
// holds the document at hand.

// An element's text as a number; 0 when it is no 32-bit decimal number, as the store's
// own conversion would give.
std::int32_t ReadNumberElement(const CXMLMgr& xml, XMLNode element);
// An element's number taken as a 16-bit flag: any value whose low 16 bits are not all zero
// is true.
bool ReadFlagElement(const CXMLMgr& xml, XMLNode element);

// Adds `name` under `parent` with `value` in decimal.
void WriteNumberElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, std::int32_t value);
// Adds `name` under `parent` with the item's UTF-8 text property `property`, unless empty.
void WriteTextElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, const poom::PimItem& item,
                      std::string_view property);
// Sets the item's text property `property` to the element's text.
void ApplyTextElement(const CXMLMgr& xml, XMLNode element, poom::PimItem& item,
                      std::string_view property);

// Adds to `parent` the thirteen values of the pattern, dates always written, and, when the
// pattern has an exception collection, the "Exceptions" block with one "Exception" per
// exception (a changed occurrence with its appointment).
void WriteRecurrence(CXMLMgr& xml, XMLNode parent, poom::RecurrencePattern& pattern);

// Sets the pattern from the children of a "Recurrence" element in document order, each
// overriding what an earlier one implied. Values the pattern refuses are skipped; an
// "Exceptions" child is left to ApplyExceptions.
void ApplyRecurrence(CXMLMgr& xml, XMLNode element, poom::RecurrencePattern& pattern);

// When the "Recurrence" element holds an "Exceptions" block, its exceptions replace those of
// the repeating appointment: each "Exception" with an "OriginalDate" deletes that day's
// occurrence ("Deleted" true) or changes it by the children of its "appointment", applied
// as to an appointment. Without the block, or with one holding only the loose marks of a
// desktop that sent no exceptions, the exceptions stay as they were. Called after ApplyRecurrence,
// so that the occurrences follow the new pattern; a task or a single appointment has no exceptions
// to change.
void ApplyExceptions(CXMLMgr& xml, XMLNode element, poom::PimItem& item);

// Sets the appointment from the children of an appointment element (ItemDocuments.cpp).
void ApplyAppointmentChildren(CXMLMgr& xml, XMLNode element, poom::PimItem& appointment);

// Adds the appointment's children to `parent`. Inside an exception the occurrence's
// "Recurring" and "Recurrence" are left out: an occurrence does not repeat on its own.
void WriteAppointmentChildren(CXMLMgr& xml, poom::PimItem& item, XMLNode parent, bool inException);

// Sets a new task from the children of a task element, and adds a task's children to
// `parent`, as the read exports write them (ItemDocuments.cpp).
void ApplyTaskChildren(CXMLMgr& xml, XMLNode element, poom::PimItem& task);
void WriteTaskChildren(CXMLMgr& xml, poom::PimItem& task, XMLNode parent);

}  // namespace cebridge
