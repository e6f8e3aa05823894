// A reading of the writer's output that shares no code with the reader or the writer.
#include "archive_walk.h"

namespace {

// Both read little-endian without any bounds check, so callers must first make sure the bytes
// exist; Le32 joins two 16-bit halves, low half first.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

}  // namespace

// Each byte is XORed into the low bits, then eight shifts each XOR in the polynomial when the bit
// shifted out was 1. Starting from all ones and complementing at the end makes an empty input give
// 0.
uint32_t BitwiseCrc32(const uint8_t* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
    }
    return ~crc;
}

WalkedArchive WalkArchive(const std::vector<uint8_t>& bytes)
{
    WalkedArchive a;
    const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // Too short for the marker and main header, or a wrong marker: markerOk stays false and no
    // members are read.
    if (bytes.size() < 20 || !std::equal(marker, marker + 7, bytes.begin()))
        return a;
    a.markerOk = true;
    a.mainFlags = uint16_t(Le16(&bytes[10]));
    // Blocks begin after the marker and the main header, whose size field is at offset 12.
    size_t pos = 7 + Le16(&bytes[12]);
    while (pos + 7 <= bytes.size()) {
        const uint8_t* h = &bytes[pos];
        uint8_t type = h[2];
        uint32_t headSize = Le16(h + 5);
        if (type == 0x7B) {
            // The walk stops at the end block either way; endBlockLast is true only if that block
            // is 7 bytes long and ends exactly at the buffer's end.
            a.endBlockLast = headSize == 7 && pos + 7 == bytes.size();
            return a;
        }
        // Any other block type, a truncated header or one under 32 bytes ends the walk, keeping
        // the members read so far.
        if (type != 0x74 || pos + 32 > bytes.size() || headSize < 32)
            return a;
        WalkedMember m;
        m.headCrc = uint16_t(Le16(h));
        m.flags = uint16_t(Le16(h + 3));
        m.headSize = uint16_t(headSize);
        m.packSize = Le32(h + 7);
        m.unpackSize = Le32(h + 11);
        m.fileCrc = Le32(h + 16);
        m.version = h[24];
        m.method = h[25];
        uint32_t nameSize = Le16(h + 26);
        if (pos + 32 + nameSize > bytes.size() || pos + headSize + m.packSize > bytes.size())
            return a;
        m.name.assign(reinterpret_cast<const char*>(h + 32), nameSize);
        // The stored header CRC is the low 16 bits of a CRC-32 taken from the type byte at offset
        // 2 through the name, so the two marker bytes are left out.
        m.computedHeadCrc = BitwiseCrc32(h + 2, 30 + nameSize) & 0xFFFF;
        m.packed.assign(h + headSize, h + headSize + m.packSize);
        a.members.push_back(m);
        pos += headSize + m.packSize;
    }
    return a;
}
