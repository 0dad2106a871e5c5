/*
 * Maps the year kNoDateYear to the empty date-time 0 and back, leaving other values to the common
 * date routines.
 */
#include "convert/DateElement.h"

#include "cebridge/xml/DateParts.h"
#include "common/Number.h"

namespace {

// A part that is no decimal number raises the conversion error.
int partNumber(std::u16string_view text) {
    return common::parseInteger(text);
}

}  // namespace

common::DateParts documentDateParts(common::DateTime value) {
    if (common::isEmptyDate(value)) {
        return {common::kNoDateYear, 1, 1, 0, 0, 0, 0};
    }
    return common::decodeDateTime(value);
}

common::DateTime readDateElement(const CXMLMgr& xml, XMLNode element) {
    common::DateParts parts{common::kNoDateYear, 0, 0, 0, 0, 0, 0};
    ReadDateParts(xml, element, parts, partNumber);
    // Tested before encoding, so an element without a year gives 0 and its zero month and day are
    // never encoded.
    if (parts.year == common::kNoDateYear) {
        return 0;
    }
    return common::encodeDateTime(parts);
}
