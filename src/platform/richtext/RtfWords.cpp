// The tables behind RtfWords.h.

#include "platform/richtext/RtfWords.h"

#include <algorithm>
#include <iterator>

namespace richtext {
namespace {

struct SpecialCharacter {
    std::string_view word;
    char16_t character;
};
constexpr SpecialCharacter kSpecialCharacters[] = {
    {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    {"bullet", 0x2022},  {"endash", 0x2013},  {"emdash", 0x2014},    {"enspace", 0x2002},
    {"emspace", 0x2003}, {"qmspace", 0x2005}, {"zwj", 0x200D},       {"zwnj", 0x200C},
    {"zwbo", 0x200B},    {"zwnbo", 0x2060},   {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
};

constexpr std::string_view kSkippedDestinations[] = {
    // Tables and settings of the document.
    "stylesheet",
    "listtable",
    "listoverridetable",
    "revtbl",
    "rsidtbl",
    "xmlnstbl",
    "filetbl",
    "themedata",
    "latentstyles",
    "datastore",
    "colorschememapping",
    "generator",
    "pgdsctbl",
    "userprops",
    "template",
    // The document's information.
    "info",
    "author",
    "operator",
    "title",
    "subject",
    "comment",
    "keywords",
    "doccomm",
    "company",
    "manager",
    "category",
    "hlinkbase",
    // Headers and footers: text of every page, not of the body.
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    // Comments, index and contents entries, bookmarks, footnote separators.
    "annotation",
    "atnid",
    "atnauthor",
    "atnref",
    "xe",
    "tc",
    "tcn",
    "txe",
    "rxe",
    "bkmkstart",
    "bkmkend",
    "ftnsep",
    "ftnsepc",
    "ftncn",
    "aftnsep",
    "aftnsepc",
    "aftncn",
    // A field's code; its result is the text shown.
    "fldinst",
    // Old-style list numbering definitions (their text is given again by \pntext).
    "pn",
    "pntxta",
    "pntxtb",
    // What a reader without pictures in shapes or nested tables would show instead.
    "nonshppict",
    "nonesttables",
    // A shape's properties; of a shape only the text of a text box is read.
    "sp",
    // An embedded object's data; its \result is what it shows.
    "objdata",
    "objclass",
    "objname",
    "objalias",
    "objsect",
    "objitem",
    "objtopic",
    "objtime",
};

constexpr std::string_view kReadOptionalDestinations[] = {"footnote", "shppict", "shpinst"};

}  // namespace

std::optional<char16_t> specialCharacter(std::string_view word) {
    for (const SpecialCharacter& entry : kSpecialCharacters) {
        if (entry.word == word) {
            return entry.character;
        }
    }
    return std::nullopt;
}

bool isSkippedDestination(std::string_view word) {
    return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
           std::end(kSkippedDestinations);
}

bool isReadOptionalDestination(std::string_view word) {
    return std::find(std::begin(kReadOptionalDestinations), std::end(kReadOptionalDestinations),
                     word) != std::end(kReadOptionalDestinations);
}

}  // namespace richtext
