#pragma once
// The reply of a batch write (WriteContacts, WriteApps, WriteTasks), which the handheld
// writes and the desktop reads.
//
// For each record element the handheld handled, in input order from the first, 8 bytes: the
// status the element's single write answers (a 32-bit HRESULT), then the OID it stored (0
// when it stored nothing), both little-endian, as a single write's OID reply is. A reply
// holds as many results as elements were handled, at least one; the desktop sends the
// elements past the last result again. The reply is sent only once the call's store
// transaction has committed, so every result of it stands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/Status.h"
#include "common/Wire.h"

namespace cebridge {

struct BatchWriteResult {
    common::HRESULT status;
    common::Oid oid;
};

inline constexpr std::size_t kBatchWriteResultBytes = 8;

inline void appendBatchWriteResult(std::vector<std::uint8_t>& reply, BatchWriteResult result) {
    for (std::int32_t value : {result.status, result.oid}) {
        auto bytes = common::encodeWriteReply(value);
        reply.insert(reply.end(), bytes.begin(), bytes.end());
    }
}

// The results of a reply; none when its length is not a whole number of results.
inline std::optional<std::vector<BatchWriteResult>> decodeBatchWriteResults(
    std::span<const std::uint8_t> reply) {
    if (reply.size() % kBatchWriteResultBytes != 0) {
        return std::nullopt;
    }
    std::vector<BatchWriteResult> results;
    for (std::size_t at = 0; at < reply.size(); at += kBatchWriteResultBytes) {
        results.push_back({*common::decodeWriteReply(reply.subspan(at, 4)),
                           *common::decodeWriteReply(reply.subspan(at + 4, 4))});
    }
    return results;
}

}  // namespace cebridge
