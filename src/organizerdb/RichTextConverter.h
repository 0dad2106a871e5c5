#pragma once
// The converter between the organizer's descriptions (RVF documents), plain text and RTF.
// Each operation starts from an empty document on the program's style sheet
// (`conv_rve_style`), which grows by the styles that loaded RTF needs and lacks and keeps
// them for later conversions. Nothing else carries over from one call to the next. Loading
// reports nothing: whatever could be read is converted.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/richtext/Document.h"

class RichTextConverter {
public:
    // The text of a description, for the notes of appointments, tasks and contacts.
    std::string DescriptionToText(std::span<const std::uint8_t> description);
    // A description holding `text` as one paragraph of the sheet's first styles.
    std::vector<std::uint8_t> TextToDescription(std::string_view text);
    // A note body read from the organizer, as RTF.
    std::string DescriptionToRtf(std::span<const std::uint8_t> description);
    // A note body from the handheld, as the organizer keeps it.
    std::vector<std::uint8_t> RtfToDescription(std::string_view rtf);
    // The text of a note body, for comparing two bodies without their formatting. Every
    // "\r\n" reads as "\n": the form of a line end is no edit, and pairs stored while CR LF
    // still travelled as LF stay equal.
    std::string RtfToText(std::string_view rtf);
    // The text of a note body the organizer holds, as RtfToText gives it.
    std::string DescriptionToNoteText(std::span<const std::uint8_t> description);

    const richtext::StyleSheet& styleSheet() const { return conv_rve_style; }

private:
    richtext::Document fromDescription(std::span<const std::uint8_t> description) const;
    richtext::Document fromRtf(std::string_view rtf);

    richtext::StyleSheet conv_rve_style = richtext::StyleSheet::standard();
};
