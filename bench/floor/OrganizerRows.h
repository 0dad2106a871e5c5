#pragma once
// The floor of a run's organizer work: every row of the kinds' tables read through the
// database layer a run uses, and for a first run one write per arriving record, a copy of
// one of the organizer's own records (a contact with its field rows), as large as what
// arrives, grouped into durable transactions as a run groups them (db::RecordGroup). No
// pairs are stored.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "RemoteCalls.h"

namespace benchfloor {

struct OrganizerWork {
    std::size_t rowsRead = 0;
    std::size_t recordsWritten = 0;
};

// Throws db::DatabaseError.
OrganizerWork readAndWrite(const std::filesystem::path& database, const std::vector<Kind>& kinds,
                           bool writeCopies);

}  // namespace benchfloor
