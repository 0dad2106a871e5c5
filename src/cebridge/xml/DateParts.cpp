/*
 * Writes a date as an element with six numeric children and reads such children back, matching
 * them by name. Neither direction judges the date: the caller decides what to write and supplies
 * the text conversion for reading.
 */
#include "cebridge/xml/DateParts.h"

#include <string>
#include <utility>

#include "common/ExchangeNames.h"
#include "common/Number.h"

XMLNode AddDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                       const common::DateParts& parts) {
    // Tested before GetLastElement, which after a refused name would not answer this element, and
    // the parts would land elsewhere.
    if (xml.AddElement(name, nullptr, parent, true) != common::S_OK) {
        return XMLNode();
    }
    // Held in a variable because each part added below becomes the manager's last element in turn.
    const XMLNode element = xml.GetLastElement();
    const std::pair<const char16_t*, int> children[] = {
        {xmlname::year, parts.year},     {xmlname::month, parts.month},
        {xmlname::day, parts.day},       {xmlname::hour, parts.hour},
        {xmlname::minute, parts.minute}, {xmlname::second, parts.second},
    };
    for (const auto& [part, number] : children) {
        xml.AddElement(part, common::formatInteger(number).c_str(), element, true);
    }
    return element;
}

void ReadDateParts(const CXMLMgr& xml, XMLNode element, common::DateParts& parts,
                   int (*toNumber)(std::u16string_view text)) {
    // The pointers lead into the caller's `parts`, so only a part whose name is found gets
    // overwritten.
    const std::pair<std::u16string_view, int*> targets[] = {
        {xmlname::year, &parts.year},     {xmlname::month, &parts.month},
        {xmlname::day, &parts.day},       {xmlname::hour, &parts.hour},
        {xmlname::minute, &parts.minute}, {xmlname::second, &parts.second},
    };
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        for (const auto& [partName, target] : targets) {
            // Whatever `toNumber` answers is stored without a range check, so a month of 13 stays
            // 13.
            if (name == partName) {
                *target = toNumber(xml.GetNodeText(child));
                break;
            }
        }
    }
}
