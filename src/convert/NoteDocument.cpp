#include "convert/NoteDocument.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <vector>

#include "common/ExchangeNames.h"
#include "common/Hex.h"
#include "convert/DocumentValues.h"
#include "platform/richink/InkFormat.h"

namespace {

// The characters a note title loses on its way to the handheld's file name.
constexpr std::string_view kDroppedTitleCharacters = "*&?+-\"'\\:;";
// What the handheld's file system still refuses in a name once those are gone.
constexpr std::string_view kRefusedNameCharacters = "/<>|";

// The record's RTF bytes: `contentLength` of them, never more than the buffer holds.
std::span<const std::uint8_t> contentBytes(const xNoteData& note) {
    if (!note.content) {
        return {};
    }
    const std::size_t length =
        std::min(note.content->size(), static_cast<std::size_t>(std::max(note.contentLength, 0)));
    return {reinterpret_cast<const std::uint8_t*>(note.content->data()), length};
}

}  // namespace

std::string cleanNoteTitle(std::string_view title) {
    std::string cleaned;
    cleaned.reserve(title.size());
    for (char character : title) {
        if (kDroppedTitleCharacters.find(character) == std::string_view::npos) {
            cleaned += character;
        }
    }
    return cleaned;
}

std::string numberedNoteName(std::string_view cleanedTitle, int number) {
    std::string name(cleanedTitle);
    if (number > 1) {
        name += " (" + std::to_string(number) + ")";
    }
    return name;
}

bool isNoteNameOf(std::string_view name, std::string_view title) {
    const std::string cleaned = cleanNoteTitle(title);
    if (name == cleaned) {
        return true;
    }
    const std::string_view opening = " (";
    if (!name.starts_with(cleaned) || !name.substr(cleaned.size()).starts_with(opening) ||
        !name.ends_with(')')) {
        return false;
    }
    const std::string_view digits =
        name.substr(cleaned.size() + opening.size(), name.size() - cleaned.size() - 3);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Only the very text a clash gives counts: no sign, no leading zero, 2 and up.
    return error == std::errc{} && end == digits.data() + digits.size() &&
           numberedNoteName(cleaned, number) == name && number > 1;
}

bool isStorableNoteTitle(std::string_view cleanedTitle) {
    if (cleanedTitle.empty()) {
        return false;
    }
    return std::ranges::none_of(cleanedTitle, [](char character) {
        return static_cast<unsigned char>(character) < 0x20 ||
               kRefusedNameCharacters.find(character) != std::string_view::npos;
    });
}

bool writeNoteDocument(CXMLMgr& xml, const xNoteData& note, XMLNode element,
                       richink::InkConverter& converter, std::optional<std::string_view> name) {
    appendNumberElement(xml, element, xmlname::Oid, note.oid);
    appendTextElement(xml, element, xmlname::Subject,
                      name ? std::string(*name) : cleanNoteTitle(note.title));
    if (!note.content) {
        return true;
    }
    const std::span<const std::uint8_t> rtf = contentBytes(note);
    const auto ink = converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk);
    if (!ink) {
        return false;
    }
    const std::u16string hex = common::EncodeHex(*ink);
    if (!hex.empty()) {
        xml.AddElement(xmlname::NoteContent, hex.c_str(), element, true);
    }
    return true;
}

bool readNoteDocument(CXMLMgr& xml, XMLNode element, xNoteData& note,
                      richink::InkConverter& converter) {
    bool converted = true;
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Oid) {
            note.oid = elementNumber(xml, child);
        } else if (name == xmlname::Subject) {
            note.title = elementText(xml, child);
        } else if (name == xmlname::NoteContent) {
            const std::vector<std::uint8_t> ink = common::DecodeHex(xml.GetElementText(child));
            // The converter takes in what it can of a damaged note; a note that is not whole
            // (cut short on the way, or no note at all) would arrive as part of its text.
            richtext::Document whole;
            const auto rtf = richink::loadInk(ink, whole)
                                 ? converter.convertToRtf(ink.data(), ink.size(), kRichInkFormatInk)
                                 : std::nullopt;
            if (rtf) {
                setBuffer(
                    note.content, note.contentLength,
                    std::string_view(reinterpret_cast<const char*>(rtf->data()), rtf->size()));
            } else {
                note.content.reset();
                note.contentLength = 0;
                converted = false;
            }
        }
    }
    return converted;
}
