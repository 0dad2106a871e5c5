/*
 * Checks that message boxes come out as single lines on the console stream given to
 * device::initialize, and that local heap blocks are zeroed and separate.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TempFolder.h"
#include "platform/device/Device.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/MessageBox.h"

namespace {

TEST(MessageBoxTest, PrintsCaptionAndTextAsOneUtf8Line) {
    TempFolder handheld("devbox");
    std::ostringstream console;
    device::initialize(handheld.path(), console);
    device::MessageBox(u"\\My Documents\\Caf\u00e9.pwi", u"Caption");
    device::MessageBox(u"two\r\nlines", u"Open Error");
    // A subject from the desktop holding an escape sequence reaches the console inert.
    device::MessageBox(u"\x1b]0;owned\x07\x1b[2J.pwi", u"Caption");
    // The accented letter becomes two UTF-8 bytes, the CR LF pair a single space, and each control
    // character its `\x` code as plain text.
    EXPECT_EQ(console.str(),
              "[Caption] \\My Documents\\Caf\xc3\xa9.pwi\n"
              "[Open Error] two lines\n"
              "[Caption] \\x1b]0;owned\\x07\\x1b[2J.pwi\n");
}

TEST(LocalHeapTest, BlocksAreZeroFilledAndDistinct) {
    auto* block = static_cast<unsigned char*>(device::LocalAlloc(64));
    void* empty = device::LocalAlloc(0);
    ASSERT_NE(block, nullptr);
    // A request for no bytes still gets a block of its own, which is freed like the other.
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(static_cast<void*>(block), empty);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(block[i], 0) << i;
    }
    device::LocalFree(block);
    device::LocalFree(empty);
    // Freeing null must be accepted.
    device::LocalFree(nullptr);
}

}  // namespace
