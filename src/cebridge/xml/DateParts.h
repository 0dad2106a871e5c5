#pragma once
// A date element in an exchange document: its children "year", "month", "day", "hour",
// "minute" and "second", each a decimal number. Both sides write and read them here; which
// dates they write (the empty date, the store's "no date") and what a malformed part means
// is each side's own rule, so it stays with them.

#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

// Adds the element `name` under `parent` with the six parts of `parts` (milliseconds aside)
// as its children, in their order, and answers it; none, with nothing added, when the
// manager refuses the name.
XMLNode AddDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                       const common::DateParts& parts);

// Reads the date-part children of `element` into `parts`: in any order, a later part of a
// name overriding an earlier one, other children ignored, each text turned into a number
// by `toNumber`. Parts that `element` does not carry keep their value.
void ReadDateParts(const CXMLMgr& xml, XMLNode element, common::DateParts& parts,
                   int (*toNumber)(std::u16string_view text));
