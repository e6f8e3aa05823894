// A reading of the writer's output that shares no code with the reader or the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WalkedMember {
    uint16_t headCrc, flags, headSize;
    uint32_t packSize, unpackSize, fileCrc;
    uint8_t version, method;
    std::string name;
    uint32_t computedHeadCrc;  // low 16 bits of the CRC-32 over bytes 2..31 and the name
    std::vector<uint8_t> packed;
};

struct WalkedArchive {
    bool markerOk = false;
    uint16_t mainFlags = 0;
    std::vector<WalkedMember> members;
    bool endBlockLast = false;  // a 7-byte block of type 0x7B ends the archive exactly
};

// Bitwise CRC-32 (reflected, polynomial 0xEDB88320), complemented.
uint32_t BitwiseCrc32(const uint8_t* data, size_t n);
WalkedArchive WalkArchive(const std::vector<uint8_t>& bytes);
