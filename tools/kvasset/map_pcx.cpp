// map_pcx.cpp: writes the map picture as a run-length coded 8-bit PCX with its palette at the end.
#include <cstdio>

#include "kvasset.h"

namespace {
constexpr int kPcxHeaderSize = 128;
constexpr int kMaxRun = 63;         // a run byte holds its length in the low six bits
constexpr uint8_t kRunFlag = 0xC0;  // top two bits set: a run follows
constexpr uint8_t kPaletteMarker = 0x0C;

void PutLe16(Bytes& out, size_t at, int v) {
  out[at] = uint8_t(v & 0xFF);
  out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

void PutHeader(Bytes& out, int width, int height) {
  out.assign(kPcxHeaderSize, 0);
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version 3.0 with a 256-colour palette
  out[2] = 1;     // run-length coding
  out[3] = 8;     // bits per pixel per plane
  PutLe16(out, 8, width - 1);
  PutLe16(out, 10, height - 1);
  PutLe16(out, 12, 72);
  PutLe16(out, 14, 72);
  out[65] = 1;                   // one plane
  PutLe16(out, 66, width + (width & 1));  // bytes per line, always even
  PutLe16(out, 68, 1);           // colour palette
}

// Runs never cross a row end, so every row decodes on its own.
void PutRow(Bytes& out, const uint8_t* row, int width) {
  int x = 0;
  while (x < width) {
    const uint8_t v = row[x];
    int run = 1;
    while (x + run < width && run < kMaxRun && row[x + run] == v) ++run;
    if (run == 1 && v < kRunFlag) {
      out.push_back(v);
    } else {
      out.push_back(uint8_t(kRunFlag | run));
      out.push_back(v);
    }
    x += run;
  }
  if (width & 1) out.push_back(0);  // pad to the even line length
}
}  // namespace

int BuildMapPcx(const Bytes& indices, int width, int height, const AssetPalette& palette,
                Bytes& out, std::string& error) {
  out.clear();
  if (width != kAssetMapSize || height != kAssetMapSize) {
    error = "map picture is " + std::to_string(width) + " x " + std::to_string(height) +
            ", must be 1000 x 1000";
    return 0;
  }
  if (indices.size() != size_t(width) * size_t(height)) {
    error = "damaged map picture";
    return 0;
  }
  for (size_t p = 0; p < indices.size(); ++p) {
    if (indices[p] == 0 || indices[p] == kAssetSpriteKey) {
      char text[120];
      std::snprintf(text, sizeof text, "map pixel (%d, %d) uses key colour index %d",
                    int(p % size_t(width)), int(p / size_t(width)), indices[p]);
      error = text;
      return 0;
    }
  }
  PutHeader(out, width, height);
  for (int y = 0; y < height; ++y) PutRow(out, &indices[size_t(y) * size_t(width)], width);
  out.push_back(kPaletteMarker);
  for (int i = 0; i < 256; ++i) out.insert(out.end(), palette.rgb[i], palette.rgb[i] + 3);
  return 1;
}
