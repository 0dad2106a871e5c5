// The device library's calls of the document readers and writers: on its one manager, the
// one each export loads the desktop's document into and renders its reply from.

#include "cebridge/DeviceDates.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordWriters.h"
#include "cebridge/Recurrence.h"

namespace cebridge {

// The type of the first argument picks the overload that takes a manager, so these short forms do
// not call themselves. `parent` must be a node of the library manager's document.
void WriteDateElement(XMLNode parent, const char16_t* name, common::DateTime date, bool always) {
    WriteDateElement(xmlManager(), parent, name, date, always);
}

// An empty result makes the appointment and task readers leave the item's date as it was.
std::optional<common::DateTime> ReadDateElement(XMLNode element) {
    return ReadDateElement(xmlManager(), element);
}

std::int32_t ReadNumberElement(XMLNode element) {
    return ReadNumberElement(xmlManager(), element);
}

bool ReadFlagElement(XMLNode element) {
    return ReadFlagElement(xmlManager(), element);
}

void WriteNumberElement(XMLNode parent, const char16_t* name, std::int32_t value) {
    WriteNumberElement(xmlManager(), parent, name, value);
}

// `name` is the element and `property` the store's field, and they can differ: xmlname::Notes is
// written from "Body".
void WriteTextElement(XMLNode parent, const char16_t* name, const poom::PimItem& item,
                      std::string_view property) {
    WriteTextElement(xmlManager(), parent, name, item, property);
}

void ApplyTextElement(XMLNode element, poom::PimItem& item, std::string_view property) {
    ApplyTextElement(xmlManager(), element, item, property);
}

// Changes the item child by child in document order, so a repeated element is applied again over
// the earlier one.
void ApplyAppointmentChildren(XMLNode element, poom::PimItem& appointment) {
    ApplyAppointmentChildren(xmlManager(), element, appointment);
}

// With `inException` true, writing stops after the notes: no recurring flag and no pattern, even
// if the item's IsRecurring is set.
void WriteAppointmentChildren(poom::PimItem& item, XMLNode parent, bool inException) {
    WriteAppointmentChildren(xmlManager(), item, parent, inException);
}

void writeTaskChildren(poom::PimItem& task, XMLNode parent) {
    WriteTaskChildren(xmlManager(), task, parent);
}

}  // namespace cebridge
