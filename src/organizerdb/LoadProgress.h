#pragma once
// What a loop over records reports as it goes (a loader of either side, a stage writing
// them): the progress bar at 0 before the first record and at k x 100 / n after the record at
// position k of n, so never at 100, and after each record a chance for the window to process
// its pending messages.

#include <cstddef>

#include "platform/win/Reporting.h"

struct LoadProgress {
    win::ProgressBar& bar;
    win::MessagePump& pump;

    void start() { bar.setPosition(0); }
    void after(std::size_t position, std::size_t count) {
        bar.setPosition(static_cast<int>(position * 100 / count));
        pump.processMessages();
    }
};
