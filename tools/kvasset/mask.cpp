// mask.cpp: turns a two-colour 1000 x 1000 picture into a one-bit map mask, leftmost pixel in the top bit.
#include "kvasset.h"

int BuildMask(const RgbaImage& image, Bytes& out, std::string& error) {
  out.clear();
  if (image.width != kAssetMapSize || image.height != kAssetMapSize) {
    error = "mask is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            ", must be 1000 x 1000";
    return 0;
  }
  if (image.pixels.size() != size_t(kAssetMapSize) * kAssetMapSize * 4) {
    error = "damaged mask picture";
    return 0;
  }
  out.assign(kAssetMaskBytes, 0);
  for (int y = 0; y < kAssetMapSize; ++y) {
    for (int x = 0; x < kAssetMapSize; ++x) {
      const uint8_t* px = &image.pixels[(size_t(y) * kAssetMapSize + x) * 4];
      const bool set = px[3] != 0 && (px[0] | px[1] | px[2]) != 0;
      if (set) out[size_t(y) * (kAssetMapSize / 8) + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return 1;
}
