// blend_table.cpp: the four 256 x 256 colour blend tables of "ptable.dat", each entry a palette index.
#include "kvasset.h"

namespace {
// Weight of the second colour in quarters for the three mixes; the fourth table adds.
constexpr int kMixQuarters[3] = {1, 2, 3};
constexpr int kTableSize = 256 * 256;
}  // namespace

void BuildBlendTables(const AssetPalette& palette, Bytes& out) {
  out.assign(kAssetPTableSize, 0);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const uint8_t* ca = palette.rgb[a];
      const uint8_t* cb = palette.rgb[b];
      const size_t entry = size_t(a) * 256 + size_t(b);
      for (int t = 0; t < 3; ++t) {
        const int q = kMixQuarters[t];
        int mix[3];
        for (int c = 0; c < 3; ++c) mix[c] = (ca[c] * (4 - q) + cb[c] * q + 2) / 4;
        out[size_t(t) * kTableSize + entry] = uint8_t(NearestPaletteIndex(palette, mix[0], mix[1], mix[2]));
      }
      int sum[3];
      for (int c = 0; c < 3; ++c) sum[c] = ca[c] + cb[c] > 255 ? 255 : ca[c] + cb[c];
      out[size_t(3) * kTableSize + entry] = uint8_t(NearestPaletteIndex(palette, sum[0], sum[1], sum[2]));
    }
  }
}
