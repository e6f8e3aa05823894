// pixel_select.h: merges eight pixels at once under a one-bit-per-pixel mask byte (leftmost pixel = bit 0x80).
#pragma once
#include <cstdint>
#include <cstring>

// Byte k of kPixelSelect.v[m] is 0xFF when bit 0x80 >> k of m is set: a mask
// byte widened to the eight pixels it covers, in memory order.
struct PixelSelectTable {
  uint8_t v[256][8];
  constexpr PixelSelectTable() : v() {
    for (int m = 0; m < 256; ++m) {
      for (int k = 0; k < 8; ++k) v[m][k] = (m & (0x80 >> k)) ? 0xFF : 0x00;
    }
  }
};
inline constexpr PixelSelectTable kPixelSelect{};

// dst keeps its bytes where m is clear and takes from's where it is set.
inline void MergeEightPixels(uint8_t* dst, uint64_t from, uint8_t m) {
  uint64_t sel, to;
  std::memcpy(&sel, kPixelSelect.v[m], 8);
  std::memcpy(&to, dst, 8);
  to = (to & ~sel) | (from & sel);
  std::memcpy(dst, &to, 8);
}
