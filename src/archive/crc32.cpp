// The CRC-32 table and its running update.
#include "crc32.h"

uint32_t CrcTable[256];

// CrcSlices[k][b]: the CRC change of byte b followed by k zero bytes, so sixteen
// bytes fold in with sixteen independent lookups; slice 0 is CrcTable itself.
constexpr int CrcSliceCount = 16;
static uint32_t CrcSlices[CrcSliceCount][256];
static bool CrcTablesBuilt = false;

void BuildCrcTable() {
  if (CrcTablesBuilt) return;  // the tables never change once filled
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    CrcTable[i] = c;
    CrcSlices[0][i] = c;
  }
  for (int k = 1; k < CrcSliceCount; k++)
    for (int i = 0; i < 256; i++) CrcSlices[k][i] = (CrcSlices[k - 1][i] >> 8) ^ CrcTable[CrcSlices[k - 1][i] & 0xFF];
  CrcTablesBuilt = true;
}

static uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four bytes of word w, the first of them followed by `after` + 3 more bytes.
static uint32_t FoldWord(uint32_t w, int after) {
  const uint32_t(*s)[256] = CrcSlices;
  return s[after + 3][w & 0xFF] ^ s[after + 2][(w >> 8) & 0xFF] ^ s[after + 1][(w >> 16) & 0xFF] ^ s[after][w >> 24];
}

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length) {
  for (; length >= 16; length -= 16, data += 16) {
    crc = FoldWord(crc ^ LoadLe32(data), 12) ^ FoldWord(LoadLe32(data + 4), 8) ^ FoldWord(LoadLe32(data + 8), 4) ^
          FoldWord(LoadLe32(data + 12), 0);
  }
  for (; length > 0; length--, data++) crc = (crc >> 8) ^ CrcTable[(crc ^ *data) & 0xFF];
  return crc;
}
