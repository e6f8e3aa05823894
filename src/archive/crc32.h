// The reflected CRC-32 (polynomial 0xEDB88320) shared by the archive reader and writer.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint32_t CrcTable[256];

// Fills CrcTable; cheap, and idempotent.
void BuildCrcTable();
// Continues a CRC over length bytes; neither the start value nor the result is inverted.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length);
