#include "platform/db/RecordGroup.h"

namespace db {

RecordGroup::~RecordGroup() {
    commitQuietly();
}

void RecordGroup::begin() {
    group_ = std::make_unique<Transaction>(connection_);
    records_ = 0;
    begun_ = std::chrono::steady_clock::now();
}

void RecordGroup::commit() {
    // Taken out first, so that a commit that fails rolls back here, once.
    std::unique_ptr<Transaction> group = std::move(group_);
    if (group != nullptr)
        group->commit();
}

// On the way out of a failure, whose own error is the one to report: an error committing
// the records before it rolls them back, whole, and is not reported over it.
void RecordGroup::commitQuietly() noexcept {
    try {
        commit();
    } catch (...) {
    }
}

}  // namespace db
