#include "platform/device/MessageBox.h"

#include <ostream>
#include <string>

#include "common/OneLine.h"
#include "common/Utf.h"
#include "platform/device/Device.h"

namespace device {

void MessageBox(std::u16string_view text, std::u16string_view caption) {
    // The text may come from the desktop (a note's subject): one line, no control characters.
    console() << '[' << common::boxLine(common::utf16ToUtf8(caption)) << "] "
              << common::boxLine(common::utf16ToUtf8(text)) << std::endl;
}

}  // namespace device
