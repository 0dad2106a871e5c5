#pragma once
// What a loader of organizer records reports while it reads: the progress bar at 0 before
// the first record and at k x 100 / n after the record at position k of n, and after each
// record a chance for the window to process its pending messages.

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
