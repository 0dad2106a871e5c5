#pragma once
// The desktop's rules for a date-time in an exchange document (cebridge/xml/DateParts.h):
// the store's "no date" year (common::kNoDateYear) stands for the empty date. Values travel
// as wall-clock time, without milliseconds.

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

// The parts a date element carries for `value`. An empty date-time (whole-day part 0) is
// 4501-01-01 00:00:00; otherwise the time of day is rounded to the nearest millisecond, and
// the element leaves the milliseconds out. A value outside the years 1 to 9999 raises
// common::ConversionError.
common::DateParts documentDateParts(common::DateTime value);

// The date-time that the children of `element` carry, in any order, a later part of the
// same name overriding an earlier one and other children ignored. The "no date" year, or no year
// at all, is the empty date-time 0. A part that is not a decimal number, or parts that
// make no valid date and time, raise common::ConversionError.
common::DateTime readDateElement(const CXMLMgr& xml, XMLNode element);
