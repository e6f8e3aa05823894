// The RAR 2.0 compressed stream: LZ77 and multimedia blocks, table sets, tails, for whole members.
#pragma once

#include <cstdint>
#include <vector>

// One member's bytes, owned by the caller.
struct StreamMember {
    const uint8_t* data;
    uint32_t size;
};

struct StreamResult {
    std::vector<std::vector<uint8_t>> packed;  // per member; empty when the member is stored
    std::vector<uint8_t> stored;               // 1: the member is better stored (never in a stream)
    std::vector<uint8_t> follower;             // 1: a packed member that continues the solid stream
    uint64_t peakWorkBytes = 0;                // the largest the encoder's own working memory grew
};

// Packs the members. Without solid every member is its own stream and is
// stored when packing does not make it smaller. With solid the packed members
// form one stream, the first from a reset decoder; a member whose bytes would
// not pay is taken back out of the stream as it ends (never re-encoding the
// members before it) and stored. Working memory stays bounded whatever the
// members' sizes. Returns 1, or 0 if an internal check fails.
int EncodeMembers(const std::vector<StreamMember>& members, int level, bool solid, StreamResult& result);
