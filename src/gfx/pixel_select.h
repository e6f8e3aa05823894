// pixel_select.h: merges eight pixels at once under a one-bit-per-pixel mask byte (leftmost pixel = bit 0x80).
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen pixels under two mask bytes (m0 for dst[0..7], m1 for dst[8..15]).
inline void MergeSixteenPixels(uint8_t* dst, const uint8_t* from, uint8_t m0, uint8_t m1) {
#if defined(__SSE2__)
  // The two mask bytes widened by the table, side by side.
  const __m128i sel = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[m0])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[m1])));
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_andnot_si128(sel, old), _mm_and_si128(sel, src)));
#else
  uint64_t half;
  std::memcpy(&half, from, 8);
  MergeEightPixels(dst, half, m0);
  std::memcpy(&half, from + 8, 8);
  MergeEightPixels(dst + 8, half, m1);
#endif
}
