#pragma once
// The id list of an in-list condition: the ids' decimal texts joined by "," without blanks.
// Lists are built from integers only, so no text from outside can reach a statement this way.

#include <cstdint>
#include <span>
#include <string>

namespace idlist_detail {
template <typename Id>
std::string join(std::span<const Id> ids) {
    std::string list;
    for (Id id : ids) {
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(id);
    }
    return list;
}
}  // namespace idlist_detail

inline std::string idList(std::span<const std::int32_t> ids) {
    return idlist_detail::join(ids);
}
inline std::string idList(std::span<const std::int64_t> ids) {
    return idlist_detail::join(ids);
}
