/*
 * Converts between descriptions, RTF and plain text by loading the input into a fresh document and
 * saving that in the wanted format. Two private loaders do the first half, each giving the
 * document a copy of `conv_rve_style`. Only the RTF loader stores the copy back, so earlier RTF
 * input shapes the sheet that later calls start from.
 */
#include "organizerdb/RichTextConverter.h"

#include "platform/richtext/Rtf.h"
#include "platform/richtext/Rvf.h"

namespace {

// "a\r\nb\rc" -> "a\nb\rc": only a CR that ends a line goes.
std::string withLfLineEnds(std::string text) {
    // Compacts in place: `kept` never passes `i`, so no unread character is overwritten, and the
    // resize cuts off the leftover tail.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return text;
}

}  // namespace

// Being const, this drops any change that loading makes to the document's copy of the sheet.
richtext::Document RichTextConverter::fromDescription(
    std::span<const std::uint8_t> description) const {
    richtext::Document document;
    document.styles = conv_rve_style;
    richtext::loadRvf(description, document);  // a damaged description gives what it holds
    return document;
}

richtext::Document RichTextConverter::fromRtf(std::string_view rtf) {
    richtext::Document document;
    document.styles = conv_rve_style;
    richtext::loadRtf(rtf, document);  // a cut-short body gives what it holds
    conv_rve_style = document.styles;  // styles the body needed stay in the sheet
    return document;
}

std::string RichTextConverter::DescriptionToText(std::span<const std::uint8_t> description) {
    return richtext::savePlainText(fromDescription(description));
}

std::vector<std::uint8_t> RichTextConverter::TextToDescription(std::string_view text) {
    return richtext::saveRvf(richtext::loadPlainText(text, conv_rve_style));
}

std::string RichTextConverter::DescriptionToRtf(std::span<const std::uint8_t> description) {
    return richtext::saveRtf(fromDescription(description));
}

std::vector<std::uint8_t> RichTextConverter::RtfToDescription(std::string_view rtf) {
    return richtext::saveRvf(fromRtf(rtf));
}

// Uses the same line-end step as DescriptionToNoteText, so the two results can be compared
// directly. Though only text comes out, the sheet may still grow.
std::string RichTextConverter::RtfToText(std::string_view rtf) {
    return withLfLineEnds(richtext::savePlainText(fromRtf(rtf)));
}

std::string RichTextConverter::DescriptionToNoteText(std::span<const std::uint8_t> description) {
    return withLfLineEnds(richtext::savePlainText(fromDescription(description)));
}
