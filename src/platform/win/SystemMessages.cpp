/*
 * Looks up status codes in a fixed table of English texts and shapes the result for a caller's
 * fixed-size buffer. FormatMessage asks systemMessageText for the text, substitutes a line with
 * the hex code when there is none, and passes either one through fitToBuffer. Lengths are counted
 * in UTF-16 units although texts come in and go out as UTF-8. Nothing here keeps state between
 * calls.
 */
#include "platform/win/SystemMessages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/Utf.h"

namespace win {
namespace {

// The text is a view of a string literal, which lives as long as the program, so the table owns no
// memory and can be constexpr.
struct MessageEntry {
    std::uint32_t code;
    std::string_view text;
};

// Win32 codes first, then the COM statuses of their own facility; statuses that wrap a Win32
// code are found through that code.
constexpr std::array kMessages = {
    MessageEntry{0, "The operation completed successfully."},
    MessageEntry{1, "Incorrect function."},
    MessageEntry{2, "The system cannot find the file specified."},
    MessageEntry{3, "The system cannot find the path specified."},
    MessageEntry{4, "The system cannot open the file."},
    MessageEntry{5, "Access is denied."},
    MessageEntry{6, "The handle is invalid."},
    MessageEntry{8, "Not enough memory resources are available to process this command."},
    MessageEntry{13, "The data is invalid."},
    MessageEntry{14, "Not enough memory resources are available to complete this operation."},
    MessageEntry{18, "There are no more files."},
    MessageEntry{21, "The device is not ready."},
    MessageEntry{29, "The system cannot write to the specified device."},
    MessageEntry{30, "The system cannot read from the specified device."},
    MessageEntry{31, "A device attached to the system is not functioning."},
    MessageEntry{32,
                 "The process cannot access the file because it is being used by another "
                 "process."},
    MessageEntry{50, "The request is not supported."},
    MessageEntry{53, "The network path was not found."},
    MessageEntry{80, "The file exists."},
    MessageEntry{87, "The parameter is incorrect."},
    MessageEntry{112, "There is not enough space on the disk."},
    MessageEntry{120, "This function is not supported on this system."},
    MessageEntry{122, "The data area passed to a system call is too small."},
    MessageEntry{123, "The filename, directory name, or volume label syntax is incorrect."},
    MessageEntry{126, "The specified module could not be found."},
    MessageEntry{127, "The specified procedure could not be found."},
    MessageEntry{183, "Cannot create a file when that file already exists."},
    MessageEntry{234, "More data is available."},
    MessageEntry{259, "No more data is available."},
    MessageEntry{1006,
                 "The volume for a file has been externally altered so that the opened file is "
                 "no longer valid."},
    MessageEntry{1010, "The configuration registry key is invalid."},
    MessageEntry{1011, "The configuration registry key could not be opened."},
    MessageEntry{1012, "The configuration registry key could not be read."},
    MessageEntry{1013, "The configuration registry key could not be written."},
    MessageEntry{1167, "The device is not connected."},
    MessageEntry{1168, "Element not found."},
    MessageEntry{1223, "The operation was canceled by the user."},
    MessageEntry{1460, "This operation returned because the timeout period expired."},
    MessageEntry{1722, "The RPC server is unavailable."},
    MessageEntry{1726, "The remote procedure call failed."},
    MessageEntry{10054, "An existing connection was forcibly closed by the remote host."},
    MessageEntry{10060,
                 "A connection attempt failed because the connected party did not properly "
                 "respond after a period of time, or established connection failed because "
                 "connected host has failed to respond."},
    MessageEntry{10061,
                 "No connection could be made because the target machine actively refused "
                 "it."},
    MessageEntry{0x80004001u, "Not implemented"},
    MessageEntry{0x80004002u, "No such interface supported"},
    MessageEntry{0x80004003u, "Invalid pointer"},
    MessageEntry{0x80004004u, "Operation aborted"},
    MessageEntry{0x80004005u, "Unspecified error"},
    MessageEntry{0x8000FFFFu, "Catastrophic failure"},
};

// The upper 16 bits tell whether a status wraps a Win32 code; the lower 16 bits are that code.
constexpr std::uint32_t kWin32FacilityMask = 0xFFFF0000u;
constexpr std::uint32_t kWin32Facility = 0x80070000u;

// In UTF-16 a character beyond U+FFFF takes two units, and the second one lies in this range.
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::string> systemMessageText(std::uint32_t code) {
    // 0x80070005 matches and is reduced to 5, "Access is denied." 0x80004005 has 0x8000 in its
    // upper half, so it stays whole and finds its own entry.
    if ((code & kWin32FacilityMask) == kWin32Facility) {
        code &= ~kWin32FacilityMask;
    }
    // A linear search, so the table needs no sorting; if a code were listed twice, the first entry
    // would win.
    auto entry =
        std::find_if(kMessages.begin(), kMessages.end(),
                     [code](const MessageEntry& candidate) { return candidate.code == code; });
    if (entry == kMessages.end()) {
        return std::nullopt;
    }
    return std::string(entry->text);
}

std::string FormatMessage(std::uint32_t code, std::size_t bufferCharacters) {
    std::optional<std::string> text = systemMessageText(code);
    if (!text) {
        char unknown[32];
        // The code is printed as the caller gave it, because systemMessageText strips only its own
        // copy. The line takes 16 characters, 8 digits and a terminator, 25 bytes in all, so it
        // fits the array.
        std::snprintf(unknown, sizeof unknown, "Unknown error 0x%08X", static_cast<unsigned>(code));
        text = unknown;
    }
    return fitToBuffer(*text, bufferCharacters);
}

std::string fitToBuffer(std::string_view text, std::size_t bufferCharacters) {
    std::u16string units = common::utf8ToUtf16(text);
    // One unit is reserved for the terminator. Size 0 is handled apart because the unsigned
    // subtraction would wrap round to a huge room.
    std::size_t room = bufferCharacters == 0 ? 0 : bufferCharacters - 1;
    if (units.size() <= room) {
        return std::string(text);
    }
    // Reading units[room] is within bounds, since the text is known to be longer than room here.
    // If the first unit dropped is a low surrogate, its high half would be the last one kept, so
    // that goes too. Two letters and an emoji make 4 units: a buffer of 4 gives room 3, units[3]
    // is the low half, and room falls to 2, leaving just the letters.
    if (room > 0 && isLowSurrogate(units[room])) {
        --room;  // never keep half of a surrogate pair
    }
    return common::utf16ToUtf8(std::u16string_view(units).substr(0, room));
}

}  // namespace win
