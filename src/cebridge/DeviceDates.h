#pragma once
// The handheld's rules for the date elements of its documents (cebridge/xml/DateParts.h):
// the store's "no date" (common::kNoDateYear) is left out, and a part that is no number
// reads as 0.

#include <optional>

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

namespace cebridge {

// Adds the element `name` under `parent` with the six parts of `date`. A date in the store's
// "no date" year is left out, unless `always` (the dates of a recurrence block are always written).
void WriteDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, common::DateTime date,
                      bool always = false);

// The store's date that the children of `element` give: the parts start at 0, a part that
// is no number counts as 0, other children are ignored. None when the parts make no date
// (a missing month or day, hour 24): the store would refuse such a value.
std::optional<common::DateTime> ReadDateElement(const CXMLMgr& xml, XMLNode element);

}  // namespace cebridge
