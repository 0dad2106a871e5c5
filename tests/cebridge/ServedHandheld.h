#pragma once
// A handheld made by `cedevice init`, with the device library the build made installed on
// it, cradled by a real `cedevice serve`, and the desktop connected to it. The test process
// opens the same handheld too, to put items and files there and to look at them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <optional>
#include <string>

#include "HandheldProcess.h"
#include "TempFolder.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/pim/PocketOutlook.h"

class ServedHandheld : public ::testing::Test {
protected:
    void SetUp() override {
        address_ = "unix:" + (temp_ / "run/device.sock").string();
        ::setenv("DESKBRIDGE_DEVICE", address_.c_str(), 1);
        handheld_process::Finished init = handheld_process::run({"--root", root(), "init"});
        ASSERT_EQ(init.exitStatus, 0) << init.output;
        ASSERT_EQ(init.output.find("not installed"), std::string::npos) << init.output;
        device::initialize(root(), std::cerr);
        host_.emplace(std::vector<std::string>{"--root", root(), "serve", "--listen", address_});
        ASSERT_EQ(host_->firstLine(), "listening on " + address_);
        ASSERT_EQ(handheld_process::connectDevice(), common::S_OK);
    }

    void TearDown() override {
        rapi::CeRapiUninit();
        host_.reset();
        ::unsetenv("DESKBRIDGE_DEVICE");
    }

    std::string root() const { return (temp_ / "handheld").string(); }

    // Calls an export of the installed library with `input` as its wire text, or with no
    // input at all.
    handheld_process::Call call(const char16_t* function,
                                std::optional<std::u16string_view> input = std::nullopt) {
        std::vector<std::uint8_t> bytes;
        if (input) {
            bytes = common::encodeWireText(*input);
        }
        return callBytes(function, bytes);
    }
    handheld_process::Call callBytes(const char16_t* function,
                                     const std::vector<std::uint8_t>& bytes) {
        return handheld_process::invoke(u"\\SDMMC\\cebridge.dll", function, bytes);
    }

    // A document reply as text; fails the test unless the reply is exactly the text, its
    // terminating zero and nothing more.
    static std::u16string replyText(const handheld_process::Call& reply) {
        std::u16string text = common::decodeWireText(reply.reply);
        EXPECT_EQ(reply.reply.size(), 2 * text.size() + 2);
        EXPECT_TRUE(reply.reply.size() >= 2 && reply.reply[reply.reply.size() - 1] == 0 &&
                    reply.reply[reply.reply.size() - 2] == 0);
        return text;
    }
    static std::optional<common::Oid> replyOid(const handheld_process::Call& reply) {
        if (reply.reply.size() != 4) {
            return std::nullopt;
        }
        return common::decodeWriteReply(reply.reply);
    }

    // The next line the host printed (its message boxes appear there).
    std::string hostLine() { return host_->firstLine(); }

    TempFolder temp_{"cebridge"};
    std::string address_;
    std::optional<handheld_process::Cedevice> host_;
};
