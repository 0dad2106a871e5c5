#pragma once
// The hash of a handheld item as the handheld gave it, computed the same way by the desktop
// (over the record element it read) and by the device library (over the element it would
// answer for the item now), so that a write can carry what it was based on and the library
// can tell whether the item has changed since.
//
// What is hashed: the record element of the item's read reply as the document manager
// parses it. Each child node of the element except its "Oid" elements (which name the
// item rather than hold it) is written back as markup (GetXml); those markups are sorted,
// so that the order the children come in does not count, and each is fed to 64-bit FNV-1a
// as its UTF-16 length then its UTF-16 units. Texts count exactly as parsed: leading,
// trailing and whitespace-only texts, CR LF and long notes alike; a recurrence counts with
// its exceptions, which are children of its element. The result is never 0, which stands
// for "no item was read": a hash of 0 is answered as 1.
//
// Both sides must hash a parsed element: the library parses the markup it would send
// (itemMarkupHash), so that what the parser keeps or drops counts alike on both sides.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"

// The hash of the record element `element` of a parsed document (none: the hash of an
// element without children).
std::uint64_t itemElementHash(const CXMLMgr& xml, XMLNode element);

// The hash of the record element whose markup is `markup`, as the desktop would compute it
// on receiving that markup.
std::uint64_t itemMarkupHash(std::u16string_view markup);

// The hash as it travels: sixteen lower-case hexadecimal digits.
std::u16string formatItemHash(std::uint64_t hash);
// A travelled hash; none for any text that is not sixteen hexadecimal digits, or for 0.
std::optional<std::uint64_t> parseItemHash(std::u16string_view text);
