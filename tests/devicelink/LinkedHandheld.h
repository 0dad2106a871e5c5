#pragma once
// A handheld made by `cedevice init` and cradled by a real `cedevice serve`, with the desktop's
// DeviceLink in front of it. The test process opens the same handheld too, to seed its store,
// registry and files and to look at them. Its device library is the one the build made,
// unless a test asks for the scripted library (ScriptedDeviceLibrary.cpp), which answers what
// the test wrote into the handheld's \Scripted folder and logs every call there, with or
// without the batch calls, or for the build's library as a handheld without the batch calls
// has it (SingleReadsLibrary.cpp).
//
// The including target defines CEDEVICE_PROGRAM, SCRIPTED_DEVICE_LIBRARY,
// SCRIPTED_BATCH_DEVICE_LIBRARY and SINGLE_READS_DEVICE_LIBRARY.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HandheldProcess.h"
#include "TempFolder.h"
#include "devicelink/DeviceLink.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/host/InstalledLibraries.h"
#include "platform/win/Reporting.h"

enum class DeviceLibrary { Built, Scripted, ScriptedWithBatches, SingleReads };

class LinkedHandheld : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("DESKBRIDGE_DEVICE", address().c_str(), 1); }

    void TearDown() override {
        link.DisconnectDevice();
        host_.reset();
        ::unsetenv("DESKBRIDGE_DEVICE");
    }

    // Makes the handheld with `library` installed as \SDMMC\cebridge.dll and opens it in this
    // process; `initArguments` go to `cedevice init` as well.
    void makeHandheld(DeviceLibrary library = DeviceLibrary::Built,
                      std::vector<std::string> initArguments = {}) {
        std::vector<std::string> arguments{"--root", root(), "init"};
        if (const char* file = libraryFile(library)) {
            arguments.insert(arguments.end(), {"--library", file});
        }
        arguments.insert(arguments.end(), initArguments.begin(), initArguments.end());
        handheld_process::Finished init = handheld_process::run(arguments);
        ASSERT_EQ(init.exitStatus, 0) << init.output;
        ASSERT_NE(init.output.find("installed"), std::string::npos) << init.output;
        device::initialize(root(), std::cerr);
        std::filesystem::create_directories(scriptFolder());
    }

    // The file installed for `library`; none for the build's own library.
    static const char* libraryFile(DeviceLibrary library) {
        switch (library) {
            case DeviceLibrary::Built:
                return nullptr;
            case DeviceLibrary::Scripted:
                return SCRIPTED_DEVICE_LIBRARY;
            case DeviceLibrary::ScriptedWithBatches:
                return SCRIPTED_BATCH_DEVICE_LIBRARY;
            case DeviceLibrary::SingleReads:
                return SINGLE_READS_DEVICE_LIBRARY;
        }
        return nullptr;
    }

    void serve() {
        host_.emplace(std::vector<std::string>{"--root", root(), "serve", "--listen", address()});
        ASSERT_EQ(host_->firstLine(), "listening on " + address());
    }

    // The usual start: a handheld with `library`, served, and the link connected to it.
    void connectTo(DeviceLibrary library = DeviceLibrary::Built) {
        makeHandheld(library);
        serve();
        ASSERT_TRUE(link.ConnectDevice()) << testing::PrintToString(reporting.log);
    }

    // Installs the build's library as a handheld without the batch calls has it, makes it
    // the one the handheld loads, and connects again.
    void useLibraryWithoutBatches() {
        ASSERT_EQ(device::createDirectory(u"\\Older"), 0u);
        device::host::installLibrary(SINGLE_READS_DEVICE_LIBRARY, u"\\Older\\cebridge.dll");
        device::registry()
            .openKey(win::RootKey::CurrentUser, "Software\\Quillery Sync", false)
            ->writeString("dll_path", "\\Older");
        link.DisconnectDevice();
        ASSERT_TRUE(link.ConnectDevice());
        ASSERT_EQ(link.deviceLibraryPath(), u"\\Older\\cebridge.dll");
    }

    std::string root() const { return (temp_ / "handheld").string(); }
    std::string address() const { return "unix:" + (temp_ / "run/device.sock").string(); }

    // --- The scripted library's folder ----------------------------------------------------

    std::filesystem::path scriptFolder() const {
        return std::filesystem::path(root()) / "fs" / "Scripted";
    }
    // What `function` answers: for the input text `input`, or for any input when it is empty.
    void script(const std::string& function, common::HRESULT status,
                std::optional<std::vector<std::uint8_t>> reply = std::nullopt,
                const std::string& input = "") {
        std::string name = input.empty() ? function : function + "." + input;
        std::ofstream(scriptFolder() / (name + ".status")) << status;
        std::filesystem::remove(scriptFolder() / (name + ".reply"));
        if (reply) {
            std::ofstream(scriptFolder() / (name + ".reply"), std::ios::binary)
                .write(reinterpret_cast<const char*>(reply->data()),
                       static_cast<std::streamsize>(reply->size()));
        }
    }
    void scriptText(const std::string& function, std::u16string_view text,
                    const std::string& input = "") {
        script(function, common::S_OK, common::encodeWireText(text), input);
    }
    // The calls the scripted library got, one "NAME BYTES INPUT" line each.
    std::vector<std::string> calls() const {
        std::ifstream file(scriptFolder() / "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    void forgetCalls() const { std::filesystem::remove(scriptFolder() / "calls.log"); }

    TempFolder temp_{"devicelink"};
    win::RecordingReporting reporting;
    DeviceLink link{reporting, reporting};

private:
    std::optional<handheld_process::Cedevice> host_;
};
