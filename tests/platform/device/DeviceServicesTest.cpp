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
    EXPECT_EQ(console.str(),
              "[Caption] \\My Documents\\Caf\xc3\xa9.pwi\n"
              "[Open Error] two  lines\n");
}

TEST(LocalHeapTest, BlocksAreZeroFilledAndDistinct) {
    auto* block = static_cast<unsigned char*>(device::LocalAlloc(64));
    void* empty = device::LocalAlloc(0);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(static_cast<void*>(block), empty);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(block[i], 0) << i;
    }
    device::LocalFree(block);
    device::LocalFree(empty);
    device::LocalFree(nullptr);
}

}  // namespace
