#pragma once
// The handheld's ink-note format: the body of a note as the handheld stores it. A note is
// a header (magic, version) and a list of paragraphs, each with an alignment and a list of
// pieces: runs of UTF-8 text with their bold, italic and underline, and line breaks. Fonts,
// sizes, colours, pictures and controls have no place in it and are left out on saving.
// docs/ink.md describes the bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/richtext/Document.h"

namespace richink {

// The note's header: four magic bytes, then the version as a little-endian 16-bit number.
inline constexpr std::uint8_t kInkMagic[4] = {0xD1, 'I', 'N', 'K'};
inline constexpr std::uint16_t kInkVersion = 1;

std::vector<std::uint8_t> saveInk(const richtext::Document& document);

// Adds the paragraphs of the note in `bytes` to `document`, adding to its sheet the text
// and paragraph styles the note needs and the sheet lacks. Zero bytes after a complete note
// are accepted: older senders padded their notes. False when the bytes are not a note of a
// known version, are cut short or damaged, or hold more than zero bytes after the note; the
// document then holds the paragraphs read so far.
bool loadInk(std::span<const std::uint8_t> bytes, richtext::Document& document);

}  // namespace richink
