#pragma once
// The engine driven in this process, as the window drives it, against a SyncWorld: its
// handheld reached through the environment, its organizer found through its registry, the
// contact field map beside the command-line program.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "NeverAskedPrompt.h"
#include "SyncWorld.h"
#include "organizerdb/FieldMap.h"
#include "platform/win/Reporting.h"
#include "sync/SyncEngine.h"

namespace e2e {

// Points this process at the world's handheld for as long as it lives.
class DeviceAddress {
public:
    explicit DeviceAddress(const std::string& address) {
        if (const char* current = ::getenv("DESKBRIDGE_DEVICE")) {
            saved_ = current;
        }
        ::setenv("DESKBRIDGE_DEVICE", address.c_str(), 1);
    }
    ~DeviceAddress() {
        if (saved_) {
            ::setenv("DESKBRIDGE_DEVICE", saved_->c_str(), 1);
        } else {
            ::unsetenv("DESKBRIDGE_DEVICE");
        }
    }
    DeviceAddress(const DeviceAddress&) = delete;
    DeviceAddress& operator=(const DeviceAddress&) = delete;

private:
    std::optional<std::string> saved_;
};

// The field map the command-line program is built with.
inline FieldMap builtFieldMap() {
    return LoadFieldMap(std::filesystem::path(DESKBRIDGE_CLI).parent_path() / kFieldMapFileName);
}

// An engine on the world, reporting into `recording`, whose pump is `recording` too.
class InProcessEngine {
public:
    explicit InProcessEngine(SyncWorld& world, const std::string& argument = {})
        : address_(world.deviceAddress()),
          engine(world.registry(), LocateOrganizer(world.registry()), argument, builtFieldMap(),
                 prompt_, recording.reporter()) {}

    win::RecordingReporting recording;

private:
    DeviceAddress address_;
    NeverAskedPrompt prompt_;

public:
    SyncEngine engine;
};

}  // namespace e2e
