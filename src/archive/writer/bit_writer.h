// Most-significant-bit-first bit writer over a growing byte vector.
#pragma once

#include <cstdint>
#include <vector>

struct BitWriter {
    std::vector<uint8_t>* out = nullptr;
    uint64_t pending = 0;  // bits not yet written out, right-aligned
    int pendingCount = 0;  // how many of them
};

void StartBits(BitWriter& writer, std::vector<uint8_t>& out);
// Appends the low n bits of value (n <= 32), most significant first.
void PutBits(BitWriter& writer, uint32_t value, int n);
// Completes the last byte with zero bits.
void FlushBits(BitWriter& writer);
// Bits written so far, counting the pending ones.
uint64_t BitCount(const BitWriter& writer);
