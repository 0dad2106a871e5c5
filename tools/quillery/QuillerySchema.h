#pragma once
// The organizer's own database format: its tables (calendar, tasks, contacts, their fields
// and field catalogue, notes, attachments) and the catalogue a new file starts with. The
// synchronizer never creates these; the stand-in organizer, the demo and the tests do.

#include "platform/db/Connection.h"

namespace quillery {

// Creates the organizer's tables and fills the field catalogue on an open connection to an
// empty database. Throws db::DatabaseError.
void createQuilleryTables(db::Connection& connection);

}  // namespace quillery
