#include "WorldShape.h"

#include <cstdio>

namespace benchworld {

std::string itemName(Side side, std::size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %05zu", side == Side::Organizer ? "Org" : "PPC", index);
    return text;
}

common::DateTime itemStart(std::size_t index) {
    // Monday 4 January 2027, 08:00; then one day and one hour further per item, within
    // a year and between 08:00 and 17:00.
    common::DateTime monday = common::encodeDateTime({2027, 1, 4, 8, 0, 0, 0});
    return monday + static_cast<double>(index % 364) + static_cast<double>(index % 10) / 24.0;
}

bool isEdited(std::size_t index, int percent) {
    if (percent <= 0) {
        return false;
    }
    std::size_t every = percent >= 100 ? 1 : static_cast<std::size_t>(100 / percent);
    return index % every == 0;
}

}  // namespace benchworld
