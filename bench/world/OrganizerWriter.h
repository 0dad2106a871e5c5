#pragma once
// The organizer's side of a benchmark world, written as rows straight into its database in
// one transaction, each row as the stand-in organizer writes it for the same record (its
// defaults for a new row, descriptions as rich-text documents, contact fields as rows of
// ContactsFields in catalogue order with the derived title and flags, `Modified` now).
// The database must have been made by `quillery-standin init`.

#include <filesystem>

#include "WorldShape.h"

namespace benchworld {

// Adds the world's contacts, tasks, appointments and notes. Throws db::DatabaseError.
void fillOrganizer(const std::filesystem::path& database, const WorldShape& shape);

// Edits `percent` % of each kind as a person would in the organizer: a contact's company,
// a task's, appointment's or note's title; each edited record's `Modified` set to now.
void editOrganizer(const std::filesystem::path& database, const WorldShape& shape, int percent);

}  // namespace benchworld
