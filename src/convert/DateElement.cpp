#include "convert/DateElement.h"

#include "cebridge/xml/DateParts.h"
#include "common/Number.h"

namespace {

// The year by which the handheld's store means "no date".
constexpr int kNoDateYear = 4501;

// A part that is no decimal number raises the conversion error.
int partNumber(std::u16string_view text) {
    return common::parseInteger(text);
}

}  // namespace

void writeDateElement(CXMLMgr& xml, XMLNode element, common::DateTime value) {
    common::DateParts parts{kNoDateYear, 1, 1, 0, 0, 0, 0};
    if (!common::isEmptyDate(value)) {
        parts = common::decodeDateTime(value);
    }
    AppendDateParts(xml, element, parts);
}

common::DateTime readDateElement(CXMLMgr& xml, XMLNode element) {
    common::DateParts parts{kNoDateYear, 0, 0, 0, 0, 0, 0};
    ReadDateParts(xml, element, parts, partNumber);
    if (parts.year == kNoDateYear) {
        return 0;
    }
    return common::encodeDateTime(parts);
}
