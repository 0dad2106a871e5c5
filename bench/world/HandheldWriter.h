#pragma once
// The handheld's side of a benchmark world, written through the handheld's own store and
// file system (the code `cedevice` runs for `contacts add`, `notes add`, ...), into a
// handheld that `cedevice init` made. The store is filled in a copy in memory-backed
// scratch space and put in place once whole, so that thirty thousand saves do not each wait
// for the disk; what is saved is the same.

#include <filesystem>

#include "WorldShape.h"

namespace benchworld {

// Adds the world's contacts, tasks, appointments (a tenth repeating weekly) and notes.
// Throws std::runtime_error naming what the store or the file system refused.
void fillHandheld(const std::filesystem::path& root, const WorldShape& shape);

// Edits `percent` % of each kind as a person would on the handheld: a contact's company,
// a task's or appointment's subject, a note's body.
void editHandheld(const std::filesystem::path& root, const WorldShape& shape, int percent);

}  // namespace benchworld
