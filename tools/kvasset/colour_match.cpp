// colour_match.cpp: source pixels to palette indices by exact colour, and the nearest-colour search.
#include <cstdio>
#include <unordered_map>

#include "kvasset.h"

namespace {
// Packs three components into one key, so (1, 2, 3) becomes 0x010203.
uint32_t PackRgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
}  // namespace

int ImageToIndices(const RgbaImage& image, const AssetPalette& palette, const std::string& name,
                   Bytes& indices, std::string& error) {
  std::unordered_map<uint32_t, uint8_t> lookup;
  for (int i = 255; i >= 0; --i)  // lowest index wins if two entries share a colour
    lookup[PackRgb(palette.rgb[i][0], palette.rgb[i][1], palette.rgb[i][2])] = uint8_t(i);
  const size_t count = size_t(image.width) * size_t(image.height);
  // Each pixel needs exactly four bytes; a 3 x 2 picture must hold 24.
  if (image.pixels.size() != count * 4) {
    error = name + ": damaged picture";
    return 0;
  }
  indices.assign(count, 0);
  for (size_t p = 0; p < count; ++p) {
    const uint8_t* px = &image.pixels[p * 4];
    // Alpha 0 maps to the key whatever its colour, before any palette lookup.
    if (px[3] == 0) {
      indices[p] = kAssetSpriteKey;
      continue;
    }
    auto hit = lookup.find(PackRgb(px[0], px[1], px[2]));
    // Partly transparent pixels are refused even when their colour is in the palette.
    if (px[3] != 255 || hit == lookup.end()) {
      char text[160];
      std::snprintf(text, sizeof text, ": pixel (%d, %d) colour #%02x%02x%02x%s is not in the palette",
                    int(p % size_t(image.width)), int(p / size_t(image.width)), px[0], px[1], px[2],
                    px[3] != 255 ? " (half transparent)" : "");
      error = name + text;
      return 0;
    }
    indices[p] = hit->second;
  }
  return 1;
}

int NearestPaletteIndex(const AssetPalette& palette, int r, int g, int b) {
  // Weighted distance: the eye is most sensitive to green, least to blue.
  int best = 1;
  long bestDistance = -1;
  // Only indices 1 to 254 are tried, and the strict comparison keeps the lowest index on a tie.
  for (int i = 1; i < 255; ++i) {
    const long dr = palette.rgb[i][0] - r, dg = palette.rgb[i][1] - g, db = palette.rgb[i][2] - b;
    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}
