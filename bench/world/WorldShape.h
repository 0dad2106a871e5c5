#pragma once
// The shape of a benchmark world, shared by both sides' writers: how many items of each
// kind, what each one is called and when it falls. The two sides' items are disjoint (no
// title of one side equals one of the other), so that a first run moves every item.

#include <cstddef>
#include <string>

#include "common/DateTime.h"

namespace benchworld {

enum class Side { Organizer, Handheld };

struct WorldShape {
    std::size_t items = 10000;  // contacts, tasks and appointments on each side
    std::size_t notes() const { return items / 10; }
    // Every tenth appointment repeats weekly.
    static bool repeats(std::size_t index) { return index % 10 == 9; }
};

// "Org 00042" or "PPC 00042": a text unique on its side and absent from the other.
std::string itemName(Side side, std::size_t index);

// Days spread over a year from a fixed Monday, with the hour varying, so that no two
// appointments of a day collide and the values do not depend on when the world was made.
common::DateTime itemStart(std::size_t index);

// Which items an edit of `percent` % touches: every (100 / percent)-th, from the first.
bool isEdited(std::size_t index, int percent);

}  // namespace benchworld
