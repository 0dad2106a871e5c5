#pragma once
// RVF: the binary document format in which the organizer keeps descriptions and note
// bodies (docs/rvf.md describes the layout). It carries the style tables and every item,
// pictures and controls included.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/richtext/Document.h"

namespace richtext {

std::vector<std::uint8_t> saveRvf(const Document& document);

// Replaces `document` with what `bytes` hold. False for a buffer that is not RVF (another
// magic number or version) or is damaged; the document then holds what could be read
// before the damage (nothing for a foreign buffer). Never reads past the buffer, never
// allocates what a length field merely claims.
bool loadRvf(std::span<const std::uint8_t> bytes, Document& document);

}  // namespace richtext
