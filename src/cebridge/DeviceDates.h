#pragma once
// Dates in the documents the handheld writes and reads: an element whose children "year",
// "month", "day", "hour", "minute" and "second" carry the store's date in decimal. The
// store marks "no date" with the year 4501.

#include <optional>

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

namespace cebridge {

// Adds the element `name` under `parent` with the six parts of `date`. A date in the year
// 4501 is left out, unless `always` (the dates of a recurrence block are always written).
void WriteDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, common::DateTime date,
                      bool always = false);

// The store's date that the children of `element` give: the parts start at 0, a part that
// is no number counts as 0, other children are ignored. None when the parts make no date
// (a missing month or day, hour 24): the store would refuse such a value.
std::optional<common::DateTime> ReadDateElement(CXMLMgr& xml, XMLNode element);

// The same on the device library's one manager (LibraryManagerCalls.cpp).
void WriteDateElement(XMLNode parent, const char16_t* name, common::DateTime date,
                      bool always = false);
std::optional<common::DateTime> ReadDateElement(XMLNode element);

}  // namespace cebridge
