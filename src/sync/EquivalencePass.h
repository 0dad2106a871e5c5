#pragma once
// An equivalence pass: the records of one side that are equivalent to none of the other
// side, found through the kinds' keys (see Equivalence.h) rather than by testing every pair.
//
// The pass chooses exactly what testing every pair in order would: each record of `from`,
// in order, pairs with the first record of `among`, in order, for which the test answers
// true, and a record of `among` may be chosen by several. Only the records whose keys allow
// a match are tested, and in that same order; the others would have answered false without
// a change. The cost per record is the number of candidates its keys leave, not the length
// of the other side.

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "sync/Equivalence.h"

enum class PassSide { Organizer, Device };

namespace equivalence_pass {

using Positions = std::vector<std::size_t>;
using Index = std::unordered_map<std::string, Positions>;

template <typename Record>
EquivalenceKeys distinctDeviceKeys(const Record& item) {
    EquivalenceKeys keys = deviceKeys(item);
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// The handheld's items by every key each gives, in list order.
inline Index indexDevice(const std::vector<EquivalenceKeys>& keysOfItems) {
    Index index;
    for (std::size_t position = 0; position < keysOfItems.size(); ++position) {
        for (const std::string& key : keysOfItems[position]) {
            index[key].push_back(position);
        }
    }
    return index;
}

// Of the record's keys, the one the fewest items give: every key must be among a partner's,
// so any one finds all candidates, and the rarest finds the fewest. None when a key is
// given by no item, or when the record gives none: then nothing is equivalent to it.
inline const std::string* rarestKey(const EquivalenceKeys& keys, const Index& deviceIndex) {
    const std::string* rarest = nullptr;
    std::size_t fewest = 0;
    for (const std::string& key : keys) {
        const auto found = deviceIndex.find(key);
        if (found == deviceIndex.end()) {
            return nullptr;
        }
        if (rarest == nullptr || found->second.size() < fewest) {
            rarest = &key;
            fewest = found->second.size();
        }
    }
    return rarest;
}

// Tests the record against the candidates, in order, up to the first that answers true.
template <typename Record, typename Test>
bool anyEquivalent(Record* record, const Positions& candidates, const std::vector<Record*>& among,
                   Test& equivalent) {
    return std::ranges::any_of(candidates,
                               [&](std::size_t k) { return equivalent(record, among[k]); });
}

}  // namespace equivalence_pass

// The records of `from` that are equivalent to none of `among`, in order; `fromSide` says
// which side `from` is. `equivalent` takes a record of `from` first and one of `among`
// second, and answers whether the two are equivalent.
template <typename Record, typename Test>
std::vector<Record*> withoutEquivalent(const std::vector<Record*>& from,
                                       const std::vector<Record*>& among, PassSide fromSide,
                                       Test equivalent) {
    using namespace equivalence_pass;
    const std::vector<Record*>& device = fromSide == PassSide::Device ? from : among;
    std::vector<EquivalenceKeys> keysOfItems;
    keysOfItems.reserve(device.size());
    for (const Record* item : device) {
        keysOfItems.push_back(distinctDeviceKeys(*item));
    }
    const Index deviceIndex = indexDevice(keysOfItems);

    std::vector<Record*> unmatched;
    if (fromSide == PassSide::Organizer) {
        for (Record* record : from) {
            const EquivalenceKeys keys = organizerKeys(*record);
            const std::string* key = rarestKey(keys, deviceIndex);
            if (key == nullptr || !anyEquivalent(record, deviceIndex.at(*key), among, equivalent)) {
                unmatched.push_back(record);
            }
        }
        return unmatched;
    }

    // Each organizer record under its rarest key only, so that an item, which looks under
    // every key it gives, meets each candidate once.
    Index organizerIndex;
    for (std::size_t position = 0; position < among.size(); ++position) {
        const EquivalenceKeys keys = organizerKeys(*among[position]);
        if (const std::string* key = rarestKey(keys, deviceIndex)) {
            organizerIndex[*key].push_back(position);
        }
    }
    Positions candidates;
    for (std::size_t position = 0; position < from.size(); ++position) {
        candidates.clear();
        for (const std::string& key : keysOfItems[position]) {
            const auto found = organizerIndex.find(key);
            if (found != organizerIndex.end()) {
                candidates.insert(candidates.end(), found->second.begin(), found->second.end());
            }
        }
        std::ranges::sort(candidates);
        if (!anyEquivalent(from[position], candidates, among, equivalent)) {
            unmatched.push_back(from[position]);
        }
    }
    return unmatched;
}
