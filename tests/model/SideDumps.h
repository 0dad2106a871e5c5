#pragma once
// Everything a run could change on either side, one line per row or item, for telling
// whether a second run changed anything: the organizer's tables (without `modified`, which a
// run may set again, and the pairs' `sync_date`) and every handheld item with every
// property, its pattern and exceptions, and every note file's bytes.

#include <string>
#include <vector>

#include "SyncWorld.h"

namespace model {

std::vector<std::string> organizerDump(e2e::SyncWorld& world);
std::vector<std::string> handheldDump();

// Every pair with the time it was last stored and the title of its record, so that a pair a
// run stored again (with nothing else changed) is named.
std::vector<std::string> pairStamps(e2e::SyncWorld& world);

// The lines of `after` not in `before` and those of `before` not in `after`, at most
// `limit` of each, for a failure message.
std::string dumpDifference(const std::vector<std::string>& before,
                           const std::vector<std::string>& after, std::size_t limit = 6);

}  // namespace model
