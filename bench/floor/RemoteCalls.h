#pragma once
// The floor of a run's handheld traffic: the calls a run makes to load the kinds (each
// kind's list, then its items through the batch reads as a run asks for them, over the real
// remote-call connection to the real handheld host), and for a first run also the writes
// going the other way, a document of an item's size for each item, through the batch writes
// as a run's batch sends make them (notes one at a time). Nothing is converted into records and nothing is
// paired: what is left is what no synchronizer can avoid.

#include <cstddef>
#include <string>
#include <vector>

#include "devicelink/DeviceLink.h"

namespace benchfloor {

struct Traffic {
    std::size_t calls = 0;
    std::size_t bytesSent = 0;
    std::size_t bytesReceived = 0;
};

// The handheld kinds a run loads, named as `--kinds` names them.
enum class Kind { Contacts, Tasks, Calendar, Notes };

// Lists and reads every item of `kind`; with `writeBack`, sends each read document back as
// a new item (its Oid taken out), as a first run sends the other side's items. Throws
// std::runtime_error when a call fails.
void loadKind(DeviceLink& link, Kind kind, const std::string& notesFolder, bool writeBack,
              Traffic& traffic);

}  // namespace benchfloor
