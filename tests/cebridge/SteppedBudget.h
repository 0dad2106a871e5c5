#pragma once
// The device library's batch calls made in the test's own process, where the test drives
// the clock their time budget reads: each reading is a quarter of the budget past the one
// before, so a call's budget ends after exactly four items, however fast the machine.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "HandheldProcess.h"
#include "cebridge/BatchBudget.h"
#include "cebridge/Exports.h"
#include "common/Wire.h"
#include "platform/device/LocalHeap.h"

inline constexpr std::size_t kItemsPerBudget = 4;

inline std::chrono::steady_clock::time_point steppingClock() {
    static std::chrono::steady_clock::duration elapsed{};
    elapsed +=
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(cebridge::kBatchTime) /
        kItemsPerBudget;
    return std::chrono::steady_clock::time_point(elapsed);
}

// Calls the export `function` of the library linked into the test with `input` as its wire
// text, on the stepping clock, on the handheld this process initialised; the reply copied
// out and released.
inline handheld_process::Call callOnSteppedClock(cebridge::ExportBody function,
                                                 const std::u16string& input) {
    const cebridge::BatchClock previous = cebridge::setBatchClock(steppingClock);
    std::vector<std::uint8_t> bytes = common::encodeWireText(input);
    cebridge::DWORD size = 0;
    cebridge::BYTE* reply = nullptr;
    handheld_process::Call call;
    call.status =
        function(static_cast<cebridge::DWORD>(bytes.size()), bytes.data(), &size, &reply, nullptr);
    if (reply != nullptr) {
        call.reply.assign(reply, reply + size);
        device::LocalFree(reply);
    }
    cebridge::setBatchClock(previous);
    return call;
}
