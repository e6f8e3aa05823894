// draw.cpp: solid-colour primitives (vertical line, filled and outlined rectangle, checkerboard).
#include "gfx/draw.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/display.h"
#include "gfx/avx2.h"

bool GfxAvx2Allowed = true;

// Rows are addressed as y * 640 (a shift and an add), so drawing also works
// before the display has filled RowOffsetTable (tests, tools).
static inline int MinInt(int a, int b) { return a < b ? a : b; }
static inline int MaxInt(int a, int b) { return a > b ? a : b; }

// Fills columns xmin..xmax (inclusive, any order of magnitude) of screen row y.
static void FillSpan(int y, int xmin, int xmax, uint8_t colour) {
  if (y < 0 || y >= kScreenHeight || xmin >= kScreenWidth || xmax < 0) return;
  int from = MaxInt(xmin, 0);
  int to = MinInt(xmax, kScreenWidth - 1);
  std::memset(BackBuffer + y * kScreenWidth + from, colour, static_cast<size_t>(to - from + 1));
}

void DrawVLine(int x, int y1, int y2, int colour) {
  if (x < 0 || x >= kScreenWidth) return;
  // Clamped first, so huge ends cost nothing and the loop cannot overflow.
  int from = MaxInt(MinInt(y1, y2), 0);
  int to = MinInt(MaxInt(y1, y2), kScreenHeight - 1);
  for (int y = from; y <= to; ++y) BackBuffer[y * kScreenWidth + x] = static_cast<uint8_t>(colour);
}

void FillRect(int x1, int y1, int x2, int y2, int colour) {
  int from = MaxInt(MinInt(y1, y2), 0);
  int to = MinInt(MaxInt(y1, y2), kScreenHeight - 1);
  int xmin = MinInt(x1, x2), xmax = MaxInt(x1, x2);
  for (int y = from; y <= to; ++y) FillSpan(y, xmin, xmax, static_cast<uint8_t>(colour));
}

void DrawRect(int x1, int y1, int x2, int y2, int colour) {
  int xmin = MinInt(x1, x2), xmax = MaxInt(x1, x2);
  FillSpan(y1, xmin, xmax, static_cast<uint8_t>(colour));
  FillSpan(y2, xmin, xmax, static_cast<uint8_t>(colour));
  DrawVLine(x1, y1, y2, colour);
  DrawVLine(x2, y1, y2, colour);
}

// Columns first, first + 2, ... up to last (0 <= first, last < 640) of one
// row: sixteen (SSE2) or eight bytes at a time, keeping the odd ones, then
// one by one.
static void FillEveryOther(uint8_t* row, int64_t first, int64_t last, uint8_t colour) {
  static const uint8_t kEvenBytes[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  uint64_t even;
  std::memcpy(&even, kEvenBytes, 8);
  const uint64_t ink = 0x0101010101010101ull * colour & even;
  int64_t x = first;
#if defined(__SSE2__)
  const __m128i odd = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i ink16 = _mm_set1_epi16(colour);
  for (; x + 15 <= last; x += 16) {
    __m128i* to = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), odd), ink16));
  }
#endif
  for (; x + 7 <= last; x += 8) {
    uint64_t d;
    std::memcpy(&d, row + x, 8);
    d = (d & ~even) | ink;
    std::memcpy(row + x, &d, 8);
  }
  for (; x <= last; x += 2) row[x] = colour;
}

#if defined(KV_GFX_AVX2)
// FillEveryOther's columns first, first + 2, ... 32 bytes at a time while a
// whole group fits before last; returns the column the rest starts at (same
// phase as first).
KV_GFX_AVX2_FUNCTION static int64_t FillEveryOtherWide(uint8_t* row, int64_t first, int64_t last, uint8_t colour) {
  const __m256i odd = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i ink = _mm256_set1_epi16(colour);
  int64_t x = first;
  for (; x + 31 <= last; x += 32) {
    __m256i* to = reinterpret_cast<__m256i*>(row + x);
    _mm256_storeu_si256(to, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(to), odd), ink));
  }
  return x;
}
#endif

// The checker phase follows the rectangle (row r starts at x1 + r mod 2);
// rows and columns off the screen are clipped without moving the phase.
void FillChecker(int x1, int y1, int x2, int y2, int colour) {
  if (y1 > y2) return;
  int from = MaxInt(y1, 0);
  int to = MinInt(y2, kScreenHeight - 1);
  int64_t last = MinInt(x2, kScreenWidth - 1);
#if defined(KV_GFX_AVX2)
  const bool wide = UseAvx2();
#endif
  for (int y = from; y <= to; ++y) {
    int64_t first = static_cast<int64_t>(x1) + ((static_cast<int64_t>(y) - y1) & 1);
    if (first < 0) first += (-first + 1) & ~static_cast<int64_t>(1);
    uint8_t* row = BackBuffer + y * kScreenWidth;
#if defined(KV_GFX_AVX2)
    if (wide) first = FillEveryOtherWide(row, first, last, static_cast<uint8_t>(colour));
#endif
    FillEveryOther(row, first, last, static_cast<uint8_t>(colour));
  }
}
