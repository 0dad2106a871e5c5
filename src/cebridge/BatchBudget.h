#pragma once
// The time budget of a batch call, reads and writes alike: a call starts no further item
// once kBatchTime has passed since it began, far under the desktop's per-call time limit
// (DESKBRIDGE_DEVICE_TIMEOUT, as low as one second). The first item is always started.
//
// The budget is read from the library's batch clock, std::chrono::steady_clock unless a
// test sets its own, so that a test can end a budget after exactly so many items instead
// of measuring the machine it runs on.

#include <chrono>

namespace cebridge {

// The time past which a batch starts no further item.
inline constexpr std::chrono::milliseconds kBatchTime{150};

using BatchClock = std::chrono::steady_clock::time_point (*)();

// Makes `clock` the batch clock (none: steady_clock) and answers the one it replaces.
BatchClock setBatchClock(BatchClock clock);

// One call's budget, counted from its construction.
class BatchBudget {
public:
    BatchBudget();
    // Whether kBatchTime or more has passed since the call began: true at exactly the budget.
    bool isSpent() const;

private:
    std::chrono::steady_clock::time_point started_;
};

}  // namespace cebridge
