#include "cebridge/DeviceDates.h"

#include "cebridge/xml/DateParts.h"
#include "common/ConversionError.h"
#include "common/Number.h"

namespace cebridge {
namespace {

// The handheld reads a part that is no number as 0.
int partNumber(std::u16string_view text) {
    return common::tryParseInteger(text).value_or(0);
}

}  // namespace

void WriteDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, common::DateTime date,
                      bool always) {
    common::DateParts parts;
    try {
        parts = common::decodeDateTime(date);
    } catch (const common::ConversionError&) {
        return;  // the store holds no such date; there is nothing to write
    }
    if (parts.year == common::kNoDateYear && !always) {
        return;
    }
    AddDateElement(xml, parent, name, parts);
}

std::optional<common::DateTime> ReadDateElement(const CXMLMgr& xml, XMLNode element) {
    common::DateParts parts;
    ReadDateParts(xml, element, parts, partNumber);
    try {
        return common::encodeDateTime(parts);
    } catch (const common::ConversionError&) {
        return std::nullopt;
    }
}

}  // namespace cebridge
