// Most-significant-bit-first bit writer over a growing byte vector.
#include "archive/writer/bit_writer.h"

void StartBits(BitWriter& writer, std::vector<uint8_t>& out)
{
    writer.out = &out;
    writer.pending = 0;
    writer.pendingCount = 0;
}

void PutBits(BitWriter& writer, uint32_t value, int n)
{
    if (n <= 0)
        return;
    // Pending holds under 8 bits between calls, so shifting in up to 32 new bits fits in 64.
    writer.pending = (writer.pending << n) | (value & ((uint64_t(1) << n) - 1));
    writer.pendingCount += n;
    while (writer.pendingCount >= 8) {
        writer.pendingCount -= 8;
        // Emits the oldest eight bits, those just above the remaining count.
        writer.out->push_back(uint8_t(writer.pending >> writer.pendingCount));
    }
    // Clears the bits already written so none are emitted twice.
    writer.pending &= (uint64_t(1) << writer.pendingCount) - 1;
}

void FlushBits(BitWriter& writer)
{
    // Pads with zeros to a byte boundary: 3 pending bits get 5 zero bits.
    if (writer.pendingCount > 0)
        PutBits(writer, 0, 8 - writer.pendingCount);
}

uint64_t BitCount(const BitWriter& writer)
{
    return uint64_t(writer.out->size()) * 8 + uint64_t(writer.pendingCount);
}
