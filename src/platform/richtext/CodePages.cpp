// Font character sets to code pages, and bytes to UTF-16 through iconv.

#include "platform/richtext/CodePages.h"

#include <cerrno>
#include <iterator>
#include <string>

namespace richtext {
namespace {

// RTF's font character sets (\fcharsetN) with the Windows code page each one means.
struct CharsetCodePage {
    int charset;
    int codePage;
};
constexpr CharsetCodePage kCharsets[] = {
    {2, kSymbolCodePage}, {77, 10000},  // Mac Roman
    {78, 10001},                        // Mac Shift JIS
    {79, 10003},                        // Mac Hangul
    {80, 10008},                        // Mac GB2312
    {81, 10002},                        // Mac Big5
    {83, 10005},                        // Mac Hebrew
    {84, 10004},                        // Mac Arabic
    {85, 10006},                        // Mac Greek
    {86, 10081},                        // Mac Turkish
    {87, 10021},                        // Mac Thai
    {88, 10029},                        // Mac Central European
    {89, 10007},                        // Mac Cyrillic
    {128, 932},                         // Shift JIS
    {129, 949},                         // Hangul
    {130, 1361},                        // Johab
    {134, 936},                         // GB2312
    {136, 950},                         // Big5
    {161, 1253},                        // Greek
    {162, 1254},                        // Turkish
    {163, 1258},                        // Vietnamese
    {177, 1255},                        // Hebrew
    {178, 1256},                        // Arabic
    {179, 1256},                        // Arabic traditional
    {180, 1256},                        // Arabic user
    {181, 1255},                        // Hebrew user
    {186, 1257},                        // Baltic
    {204, 1251},                        // Russian
    {222, 874},                         // Thai
    {238, 1250},                        // Eastern European
    {254, 437},                         // PC 437
    {255, 850},                         // OEM
};

// iconv's names where they are not "CP" and the number.
struct IconvName {
    int codePage;
    const char* name;
};
constexpr IconvName kIconvNames[] = {
    {10000, "MACINTOSH"},
    {10029, "MAC-CENTRALEUROPE"},
};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string iconvName(int codePage) {
    for (const IconvName& entry : kIconvNames) {
        if (entry.codePage == codePage) {
            return entry.name;
        }
    }
    return "CP" + std::to_string(codePage);
}

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

int codePageOfCharset(int charset) {
    for (const CharsetCodePage& entry : kCharsets) {
        if (entry.charset == charset) {
            return entry.codePage;
        }
    }
    return 0;
}

CodePageDecoder::~CodePageDecoder() {
    for (const auto& [codePage, converter] : converters_) {
        if (converter != kNoConverter) {
            ::iconv_close(converter);
        }
    }
}

iconv_t CodePageDecoder::converterFor(int codePage) {
    auto found = converters_.find(codePage);
    if (found == converters_.end()) {
        iconv_t opened = ::iconv_open("UTF-16LE", iconvName(codePage).c_str());
        found = converters_.emplace(codePage, opened).first;
    }
    if (found->second != kNoConverter || codePage == kDefaultCodePage) {
        return found->second;
    }
    // A page the system does not know: its entry stays empty and the default page reads it.
    auto fallback = converters_.find(kDefaultCodePage);
    if (fallback == converters_.end()) {
        iconv_t opened = ::iconv_open("UTF-16LE", iconvName(kDefaultCodePage).c_str());
        fallback = converters_.emplace(kDefaultCodePage, opened).first;
    }
    return fallback->second;
}

std::size_t CodePageDecoder::decode(std::string_view bytes, int codePage, std::u16string& out) {
    if (codePage == kSymbolCodePage) {
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            out += static_cast<char16_t>(byte < 0x80 ? byte : 0xF000 + byte);
        }
        return 0;
    }
    iconv_t converter = converterFor(codePage);
    if (converter == kNoConverter) {
        // No converter at all (a system without its conversion modules): Latin-1.
        for (char c : bytes) {
            out += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        return 0;
    }
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    std::size_t undecodable = 0;
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write
    std::size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = ::iconv(converter, &in, &inLeft, &outPos, &outLeft);
        int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        for (char* unit = buffer; unit + 1 < outPos; unit += 2) {
            out += static_cast<char16_t>(static_cast<unsigned char>(unit[0]) |
                                         static_cast<unsigned char>(unit[1]) << 8);
        }
        if (error == EILSEQ) {
            // One byte that starts no character: a hole of a single-byte page keeps its
            // value; in a double-byte page the lead byte of a bad pair stands as U+FFFD.
            auto byte = static_cast<unsigned char>(*in);
            std::string_view one(in, 1);
            bool singleByteHole = !endsInsideCharacter(one, codePage);
            out += singleByteHole ? static_cast<char16_t>(byte) : kReplacement;
            ++undecodable;
            ++in;
            --inLeft;
            ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        } else if (error == EINVAL) {
            // The bytes end inside a character.
            out += kReplacement;
            undecodable += inLeft;
            break;
        } else if (error != 0 && error != E2BIG) {
            out += kReplacement;
            undecodable += inLeft;
            break;
        }
    }
    return undecodable;
}

bool CodePageDecoder::endsInsideCharacter(std::string_view bytes, int codePage) {
    if (bytes.empty() || codePage == kSymbolCodePage) {
        return false;
    }
    iconv_t converter = converterFor(codePage);
    if (converter == kNoConverter) {
        return false;
    }
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Only the last byte or two can be an unfinished character; converting from the
    // start keeps lead and trail bytes in step.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        if (::iconv(converter, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1)) {
            return false;
        }
        if (errno == EINVAL) {
            return true;
        }
        if (errno == EILSEQ) {
            ++in;
            --inLeft;
            ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        } else if (errno != E2BIG) {
            return false;
        }
    }
    return false;
}

}  // namespace richtext
