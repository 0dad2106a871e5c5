#pragma once
// Appointments in exchange documents: the "appointment" element written from and read into
// an appointment record, the reminder lead times (an amount and a unit in the organizer,
// minutes on the handheld).

#include <cstdint>

#include "cebridge/xml/XMLMgr.h"
#include "convert/Records.h"

// Appends the appointment's children to `element`, the record element. Writing a repeating
// appointment may give it its occurrence count (see writeRecurrence).
void writeAppointmentDocument(CXMLMgr& xml, xAppointmentData& appointment, XMLNode element);

// Fills `appointment` from the children of `element`; other names are ignored. A number or
// a date that does not parse raises common::ConversionError.
void readAppointmentDocument(CXMLMgr& xml, XMLNode element, xAppointmentData& appointment);

// Fills `occurrence` from the "appointment" that an exception of a series carries, as
// readAppointmentDocument does, except that a "Recurrence" inside it is ignored: an
// occurrence does not repeat, and following it would let a document from outside nest
// series within series without bound.
void readOccurrenceDocument(CXMLMgr& xml, XMLNode element, xAppointmentData& occurrence);

// The minutes of a lead of `remindBefore` units; 0 for a unit outside 0 to 3.
std::int32_t reminderLeadMinutes(std::int32_t remindBefore, std::int32_t remindUnit);

struct ReminderLead {
    std::int32_t remindBefore = 0;
    std::int32_t remindUnit = 0;  // 0 minutes, 1 hours, 2 days, 3 weeks
};
// The lead of `minutes` in the largest unit that counts it exactly (90 minutes, 25 hours,
// 2 days, 1 week), so that reminderLeadMinutes gives `minutes` back.
ReminderLead reminderLeadOf(std::int32_t minutes);
