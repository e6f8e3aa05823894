// The RAR 2.0 compressed stream: LZ77 and multimedia blocks, table sets, tails.
#pragma once

#include <cstdint>
#include <vector>

// One member's bytes inside the data buffer.
struct StreamRange {
    uint32_t begin;
    uint32_t end;
};

// Encodes the ranges (each non-empty, in order) as one decoder stream: the first
// starts from a reset decoder, every further one continues it as a solid
// follower. packed[i] receives range i's packed bytes. Returns 1, or 0 if an
// internal check fails (nothing usable is produced then).
int EncodeStream(const uint8_t* data, const std::vector<StreamRange>& ranges, int level,
                 std::vector<std::vector<uint8_t>>& packed);
