#pragma once
// The children of a date element in an exchange document: "year", "month", "day", "hour",
// "minute" and "second", each a decimal number. Both sides write and read them; what an
// empty date and a malformed part mean is each side's own rule, so it stays with them.

#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

// Appends the six parts of `parts` (milliseconds aside) under `element`, in their order.
void AppendDateParts(CXMLMgr& xml, XMLNode element, const common::DateParts& parts);

// Reads the date-part children of `element` into `parts`: in any order, a later part of a
// name overriding an earlier one, other children ignored, each text turned into a number
// by `toNumber`. Parts that `element` does not carry keep their value.
void ReadDateParts(CXMLMgr& xml, XMLNode element, common::DateParts& parts,
                   int (*toNumber)(std::u16string_view text));
