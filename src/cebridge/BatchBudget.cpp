/*
 * Measures elapsed time on one replaceable clock that all budgets share.
 */
#include "cebridge/BatchBudget.h"

namespace cebridge {
namespace {

BatchClock batchClock = nullptr;

std::chrono::steady_clock::time_point now() {
    return batchClock != nullptr ? batchClock() : std::chrono::steady_clock::now();
}

}  // namespace

// Passing the answer back in later restores the earlier clock, null included.
BatchClock setBatchClock(BatchClock clock) {
    BatchClock previous = batchClock;
    batchClock = clock;
    return previous;
}

BatchBudget::BatchBudget() : started_(now()) {}

bool BatchBudget::isSpent() const {
    return now() - started_ >= kBatchTime;
}

}  // namespace cebridge
