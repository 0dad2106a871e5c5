#include "platform/device/MessageBox.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "common/Utf.h"
#include "platform/device/Device.h"

namespace device {
namespace {

// A box's text may hold line ends; the console shows each box on one line.
std::string oneLine(std::u16string_view text) {
    std::string line = common::utf16ToUtf8(text);
    std::ranges::replace(line, '\r', ' ');
    std::ranges::replace(line, '\n', ' ');
    return line;
}

}  // namespace

void MessageBox(std::u16string_view text, std::u16string_view caption) {
    console() << '[' << oneLine(caption) << "] " << oneLine(text) << std::endl;
}

}  // namespace device
