#pragma once
// The 8-bit text of RTF (\'hh and bytes above 0x7F) in the code page in force: the
// document's (\ansicpg, \mac, \pc, \pca) or the current font's (\fcharset, \cpg). Decoding
// goes through the C library's iconv, so every code page the system knows is read the way
// the system reads it, the double-byte ones (932, 936, 949, 950) included.

#include <iconv.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace richtext {

// The code page that RTF readers assume when a document names none.
inline constexpr int kDefaultCodePage = 1252;
// Fonts of the symbol character set have no code page: their bytes name glyphs.
inline constexpr int kSymbolCodePage = 42;

// The code page of a font character set (\fcharsetN). 0 for ANSI (0) and DEFAULT (1),
// which mean "the document's code page", and for numbers that name no character set.
int codePageOfCharset(int charset);

// Decodes bytes in a code page. Converters are opened on first use and kept for the
// decoder's life. A code page the system does not know is read as kDefaultCodePage.
class CodePageDecoder {
public:
    CodePageDecoder() = default;
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // Appends the characters of `bytes` to `out`; answers how many bytes were no
    // character of the code page. Such a byte keeps its own value as the character, as
    // Windows does for the holes of its single-byte pages (0x81 in 1252 gives U+0081); a
    // double-byte sequence that is not a character gives U+FFFD. In a symbol font a byte
    // above 0x7F gives U+F000 plus the byte, the private-use place Windows gives it.
    std::size_t decode(std::string_view bytes, int codePage, std::u16string& out);

    // Whether `bytes` end inside a character: the lead byte of a double-byte character
    // whose trail byte has not come yet.
    bool endsInsideCharacter(std::string_view bytes, int codePage);

private:
    // The converter to UTF-16LE for a code page, or (iconv_t)-1 when there is none.
    iconv_t converterFor(int codePage);

    std::map<int, iconv_t> converters_;
};

}  // namespace richtext
