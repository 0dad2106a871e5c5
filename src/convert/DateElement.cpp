#include "convert/DateElement.h"

#include <string>

#include "common/ExchangeNames.h"
#include "common/Number.h"

namespace {

// The year by which the handheld's store means "no date".
constexpr int kNoDateYear = 4501;

std::u16string decimal(int value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void writeDateElement(CXMLMgr& xml, XMLNode element, common::DateTime value) {
    common::DateParts parts{kNoDateYear, 1, 1, 0, 0, 0, 0};
    if (!common::isEmptyDate(value)) {
        parts = common::decodeDateTime(value);
    }
    const std::pair<const char16_t*, int> children[] = {
        {xmlname::year, parts.year},     {xmlname::month, parts.month},
        {xmlname::day, parts.day},       {xmlname::hour, parts.hour},
        {xmlname::minute, parts.minute}, {xmlname::second, parts.second},
    };
    for (const auto& [name, number] : children) {
        xml.AddElement(name, decimal(number).c_str(), element, true);
    }
}

common::DateTime readDateElement(CXMLMgr& xml, XMLNode element) {
    common::DateParts parts{kNoDateYear, 0, 0, 0, 0, 0, 0};
    const std::pair<std::u16string_view, int*> targets[] = {
        {xmlname::year, &parts.year},     {xmlname::month, &parts.month},
        {xmlname::day, &parts.day},       {xmlname::hour, &parts.hour},
        {xmlname::minute, &parts.minute}, {xmlname::second, &parts.second},
    };
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        for (const auto& [partName, target] : targets) {
            if (name == partName) {
                *target = common::parseInteger(xml.GetNodeText(child));
                break;
            }
        }
    }
    if (parts.year == kNoDateYear) {
        return 0;
    }
    return common::encodeDateTime(parts);
}
