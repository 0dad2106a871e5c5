#pragma once
// The values of exchange-document elements as the desktop's readers and writers take them:
// texts (the program's 8-bit text in records, UTF-16 in the document), decimal numbers,
// flags and dates. Readers raise common::ConversionError for a number or a date that does
// not parse, and leave it to the caller's run to end on it.

#include <cstdint>
#include <string>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"

// The child `name` appended to `parent`; none when the manager refused it.
XMLNode appendTextElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                          std::string_view text);
XMLNode appendNumberElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, std::int64_t value);
// A date element (convert/DateElement.h's parts for `value`); raises common::ConversionError
// for a value outside the years 1 to 9999, before anything is added.
XMLNode appendDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                          common::DateTime value);
// A composite element (a recurrence block, an exceptions block), appended with empty text.
XMLNode appendCompositeElement(CXMLMgr& xml, XMLNode parent, const char16_t* name);

// The element's text, all of its descendants' texts run together, as 8-bit text.
std::string elementText(const CXMLMgr& xml, XMLNode element);
// The element's text as a decimal number; raises common::ConversionError otherwise.
std::int32_t elementNumber(const CXMLMgr& xml, XMLNode element);
// A flag: any non-zero number is true.
bool elementFlag(const CXMLMgr& xml, XMLNode element);
