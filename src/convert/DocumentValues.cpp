/*
 * Appends typed values as child elements and reads them back, converting between the records'
 * UTF-8 and the document's UTF-16. Text, number and composite elements are added the same way,
 * while dates go through their parts.
 */
#include "convert/DocumentValues.h"

#include "cebridge/xml/DateParts.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "convert/DateElement.h"

XMLNode appendTextElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                          std::string_view text) {
    std::u16string wide = common::utf8ToUtf16(text);
    if (xml.AddElement(name, wide.c_str(), parent, true) != common::S_OK) {
        return {};
    }
    // AddElement returns only a status, so the new node is fetched at once, before another add
    // makes a different element the last.
    return xml.GetLastElement();
}

XMLNode appendNumberElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                            std::int64_t value) {
    std::u16string text = common::formatInteger(value);
    if (xml.AddElement(name, text.c_str(), parent, true) != common::S_OK) {
        return {};
    }
    return xml.GetLastElement();
}

XMLNode appendDateElement(CXMLMgr& xml, XMLNode parent, const char16_t* name,
                          common::DateTime value) {
    return AddDateElement(xml, parent, name, documentDateParts(value));
}

XMLNode appendCompositeElement(CXMLMgr& xml, XMLNode parent, const char16_t* name) {
    if (xml.AddElement(name, u"", parent, true) != common::S_OK) {
        return {};
    }
    return xml.GetLastElement();
}

std::string elementText(const CXMLMgr& xml, XMLNode element) {
    return common::utf16ToUtf8(xml.GetElementText(element));
}

std::int32_t elementNumber(const CXMLMgr& xml, XMLNode element) {
    return common::parseInteger(xml.GetElementText(element));
}

// Goes through the number, so "2" is true and "0" false, and text that is no number raises instead
// of counting as false.
bool elementFlag(const CXMLMgr& xml, XMLNode element) {
    return elementNumber(xml, element) != 0;
}
