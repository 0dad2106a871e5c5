/*
 * Reduces a parsed element to a 64-bit hash by gathering its children's markup, sorting it and
 * feeding it through FNV-1a, and converts that hash to and from its hexadecimal text.
 */
#include "cebridge/xml/ItemHash.h"

#include <algorithm>
#include <vector>

#include "common/ExchangeNames.h"

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Takes the low `bytes` bytes lowest first, whatever the machine's byte order; the product wraps
// modulo 2^64.
void feed(std::uint64_t& hash, std::uint64_t value, int bytes) {
    for (int at = 0; at < bytes; ++at) {
        hash ^= (value >> (8 * at)) & 0xFFu;
        hash *= kFnvPrime;
    }
}

}  // namespace

std::uint64_t itemElementHash(const CXMLMgr& xml, XMLNode element) {
    std::vector<std::u16string> children;
    // GetFirstChild writes an assertion diagnostic for a null node, so an absent element skips the
    // call.
    for (XMLNode child = element ? xml.GetFirstChild(element) : XMLNode(); child;
         child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::Oid) {
            continue;
        }
        children.push_back(xml.GetXml(child));
    }
    // Compares UTF-16 units without any locale; duplicates stay and count.
    std::sort(children.begin(), children.end());
    std::uint64_t hash = kFnvOffset;
    for (const std::u16string& child : children) {
        // The length marks boundaries: "ab", "c" and "a", "bc" feed different bytes.
        feed(hash, child.size(), 8);
        for (char16_t unit : child) {
            feed(hash, unit, 2);
        }
    }
    return hash == 0 ? 1 : hash;
}

std::uint64_t itemMarkupHash(std::u16string_view markup) {
    CXMLMgr xml;
    // Markup that fails to parse leaves no root and hashes to kFnvOffset.
    xml.LoadXml(markup);
    return itemElementHash(xml, xml.GetRoot());
}

std::u16string formatItemHash(std::uint64_t hash) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text(16, u'0');
    // Fills from the right: 0x1f gives fourteen zeros, then "1f".
    for (int at = 15; at >= 0; --at, hash >>= 4) {
        text[static_cast<std::size_t>(at)] = kDigits[hash & 0xFu];
    }
    return text;
}

std::optional<std::uint64_t> parseItemHash(std::u16string_view text) {
    // Sixteen digits fill 64 bits exactly, so the shift below loses none.
    if (text.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t hash = 0;
    for (char16_t unit : text) {
        int digit = unit >= u'0' && unit <= u'9'   ? unit - u'0'
                    : unit >= u'a' && unit <= u'f' ? unit - u'a' + 10
                    : unit >= u'A' && unit <= u'F' ? unit - u'A' + 10
                                                   : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        hash = (hash << 4) | static_cast<std::uint64_t>(digit);
    }
    return hash == 0 ? std::nullopt : std::optional(hash);
}
