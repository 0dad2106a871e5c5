#pragma once
// A date-time in an exchange document: an element whose six children "year", "month",
// "day", "hour", "minute" and "second" carry the calendar parts as decimal numbers, with
// year 4501 standing for no date. Values travel as wall-clock time, without milliseconds.

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

// Appends the six parts of `value` under `element`, which the caller has just added. An
// empty date-time (whole-day part 0) is written as 4501-01-01 00:00:00; otherwise the time
// of day is rounded to the nearest millisecond and the milliseconds are dropped.
void writeDateElement(CXMLMgr& xml, XMLNode element, common::DateTime value);

// The date-time that the children of `element` carry, in any order, a later part of the
// same name overriding an earlier one and other children ignored. Year 4501, or no year
// at all, is the empty date-time 0. A part that is not a decimal number, or parts that
// make no valid date and time, raise common::ConversionError.
common::DateTime readDateElement(CXMLMgr& xml, XMLNode element);
