// The CRC-32 table and its running update.
#include "crc32.h"

uint32_t CrcTable[256];

// CrcSlices[k][b]: the CRC change of byte b followed by k zero bytes, so eight
// bytes fold in with eight lookups; slice 0 is CrcTable itself.
static uint32_t CrcSlices[8][256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    CrcTable[i] = c;
    CrcSlices[0][i] = c;
  }
  for (int k = 1; k < 8; k++)
    for (int i = 0; i < 256; i++) CrcSlices[k][i] = (CrcSlices[k - 1][i] >> 8) ^ CrcTable[CrcSlices[k - 1][i] & 0xFF];
}

static uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length) {
  const uint32_t(*s)[256] = CrcSlices;
  for (; length >= 8; length -= 8, data += 8) {
    uint32_t lo = crc ^ LoadLe32(data), hi = LoadLe32(data + 4);
    crc = s[7][lo & 0xFF] ^ s[6][(lo >> 8) & 0xFF] ^ s[5][(lo >> 16) & 0xFF] ^ s[4][lo >> 24] ^ s[3][hi & 0xFF] ^
          s[2][(hi >> 8) & 0xFF] ^ s[1][(hi >> 16) & 0xFF] ^ s[0][hi >> 24];
  }
  for (; length > 0; length--, data++) crc = (crc >> 8) ^ CrcTable[(crc ^ *data) & 0xFF];
  return crc;
}
