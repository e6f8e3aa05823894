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
  // Each mask byte spread over its eight lanes, then one bit tested per lane.
  __m128i m = _mm_cvtsi32_si128(m0 | m1 << 8);
  m = _mm_unpacklo_epi8(m, m);
  m = _mm_unpacklo_epi16(m, m);
  m = _mm_unpacklo_epi32(m, m);
  const __m128i bits = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i sel = _mm_cmpeq_epi8(_mm_and_si128(m, bits), bits);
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
