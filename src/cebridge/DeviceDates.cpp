#include "cebridge/DeviceDates.h"

#include <string>
#include <utility>

#include "cebridge/Frame.h"
#include "common/ConversionError.h"
#include "common/ExchangeNames.h"
#include "common/Number.h"

namespace cebridge {
namespace {

constexpr int kNoDateYear = 4501;

std::u16string decimal(int value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void WriteDateElement(XMLNode parent, const char16_t* name, common::DateTime date, bool always) {
    common::DateParts parts;
    try {
        parts = common::decodeDateTime(date);
    } catch (const common::ConversionError&) {
        return;  // the store holds no such date; there is nothing to write
    }
    if (parts.year == kNoDateYear && !always) {
        return;
    }
    CXMLMgr& xml = xmlManager();
    xml.AddElement(name, nullptr, parent, true);
    XMLNode element = xml.GetLastElement();
    const std::pair<const char16_t*, int> children[] = {
        {xmlname::year, parts.year},     {xmlname::month, parts.month},
        {xmlname::day, parts.day},       {xmlname::hour, parts.hour},
        {xmlname::minute, parts.minute}, {xmlname::second, parts.second},
    };
    for (const auto& [child, number] : children) {
        xml.AddElement(child, decimal(number).c_str(), element, true);
    }
}

std::optional<common::DateTime> ReadDateElement(XMLNode element) {
    CXMLMgr& xml = xmlManager();
    common::DateParts parts;
    const std::pair<std::u16string_view, int*> targets[] = {
        {xmlname::year, &parts.year},     {xmlname::month, &parts.month},
        {xmlname::day, &parts.day},       {xmlname::hour, &parts.hour},
        {xmlname::minute, &parts.minute}, {xmlname::second, &parts.second},
    };
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        for (const auto& [partName, target] : targets) {
            if (name == partName) {
                *target = common::tryParseInteger(xml.GetNodeText(child)).value_or(0);
                break;
            }
        }
    }
    try {
        return common::encodeDateTime(parts);
    } catch (const common::ConversionError&) {
        return std::nullopt;
    }
}

}  // namespace cebridge
