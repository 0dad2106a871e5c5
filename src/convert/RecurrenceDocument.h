#pragma once
// The "Recurrence" block of task and appointment documents: the organizer's repeat code and
// pattern members on one side, the handheld's recurrence type, masks, end rule and
// exceptions on the other.
//
// Day-of-week masks carry one bit per day: Sunday 1, Monday 2, ... Saturday 64.

#include <cstdint>
#include <string>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "convert/Records.h"

// Appends the children of the block to `element`, the "Recurrence" element that the caller
// has just appended with empty text: the type and what the repeat code needs, the pattern's
// dates, "Interval", the end rule (a series that ends on a date carries both its count and
// its last day) and, for an appointment, "Exceptions" with one "Exception" per entry, empty
// when there are none. A series that ends on a date and has no count yet gets `repeatCount`
// from the occurrence counting first, and keeps it.
void writeRecurrence(CXMLMgr& xml, xTaskData& task, XMLNode element);
void writeRecurrence(CXMLMgr& xml, xAppointmentData& appointment, XMLNode element);

// Fills the pattern members of the record from the children of `element`, in any order, and
// the exception entries from its "Exceptions" block when that holds any text. A series
// with a last day and no count ends on that day. A number or a date that does not parse
// raises common::ConversionError.
void readRecurrence(CXMLMgr& xml, XMLNode element, xTaskData& task);
void readRecurrence(CXMLMgr& xml, XMLNode element, xAppointmentData& appointment);

// Copies the pattern (repeat code to day of week) of `from` onto `to`: records own their
// exceptions and cannot be copied whole.
void copyPattern(const xRecurrentObject& from, xRecurrentObject& to);

// The mask of the days marked '1' in the seven-character week-day text (Sunday first).
std::int32_t weekDaysMask(std::string_view weekDays);
// The seven-character week-day text of a mask.
std::string weekDaysOfMask(std::int32_t mask);
// The mask of one day of the week, 1 Sunday to 7 Saturday; 0 for any other day.
std::int32_t dayOfWeekMask(std::int32_t dayOfWeek);
// The day of the week (1 Sunday to 7 Saturday) of a mask holding exactly one day; 0 for
// any other mask.
std::int32_t dayOfWeekOfMask(std::int32_t mask);
