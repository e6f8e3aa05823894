// text.cpp: the bitmap fonts, the glyph effects and formatted single-line text drawing.
#include "text/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/draw.h"
#include "gfx/loader_problem.h"
#include "gfx/pixel_select.h"
#include "core/display.h"

uint8_t EnglishFont[kEnglishFontSize];
uint8_t HangulFont[kHangulFontSize];
uint8_t GlyphBuffer[32];

constexpr int kTextBufferSize = 100;
constexpr int kGlyphRows = 16;

void LoadHangulFont(const uint8_t* data, uint32_t size) {
  ClearLoaderProblem();
  if (data == nullptr || size < kHangulFontSize) {
    NoteLoaderProblem("%u bytes, shorter than the Hangul font's %u", size, kHangulFontSize);
    return;
  }
  std::memcpy(HangulFont, data, kHangulFontSize);
}

void LoadEnglishFont(const uint8_t* data, uint32_t size) {
  ClearLoaderProblem();
  if (data == nullptr || size < kEnglishFontSize) {
    NoteLoaderProblem("%u bytes, shorter than the English font's %u", size, kEnglishFontSize);
    return;
  }
  std::memcpy(EnglishFont, data, kEnglishFontSize);
}

// Spreads bit (7 - k) of a byte to bit (15 - 2k) of a 16-bit row, so the two
// interleaved bytes of a Hangul row become one row with column c at bit 15 - c.
struct SpreadTable {
  uint16_t v[256];
  constexpr SpreadTable() : v() {
    for (int b = 0; b < 256; ++b) {
      uint16_t s = 0;
      for (int k = 0; k < 8; ++k) {
        if (b & (0x80 >> k)) s = static_cast<uint16_t>(s | (0x8000 >> (2 * k)));
      }
      v[b] = s;
    }
  }
};
static constexpr SpreadTable kSpread;

// The effects work in place on n glyph bytes with rowBytes bytes per row
// (1 for 8 x 16, 2 for 16 x 16); shifts stay inside each byte.
static void OrNeighbourRows(uint8_t* g, const uint8_t* o, int n, int rowBytes, bool below) {
  for (int k = rowBytes; k < n; ++k) g[k] |= o[k - rowBytes];
  if (below) {
    for (int k = 0; k + rowBytes < n; ++k) g[k] |= o[k + rowBytes];
  }
}

static void Outline(uint8_t* g, int n, int rowBytes) {
  uint8_t o[32];
  std::memcpy(o, g, static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) g[k] = static_cast<uint8_t>(g[k] | g[k] >> 1 | g[k] << 1);
  OrNeighbourRows(g, o, n, rowBytes, true);
  for (int k = 0; k < n; ++k) g[k] ^= o[k];
}

static void Shadow(uint8_t* g, int n, int rowBytes) {
  uint8_t o[32];
  std::memcpy(o, g, static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) g[k] = static_cast<uint8_t>(g[k] | g[k] >> 1);
  OrNeighbourRows(g, o, n, rowBytes, false);
  for (int k = 0; k < n; ++k) g[k] ^= o[k];
}

static void ApplyEffects(uint8_t* g, int rowBytes, int flags) {
  int n = kGlyphRows * rowBytes;
  if (flags & TextOutline) Outline(g, n, rowBytes);
  if (flags & TextShadow) Shadow(g, n, rowBytes);
  if (flags & TextBold) {
    for (int k = 0; k < n; ++k) g[k] = static_cast<uint8_t>(g[k] | g[k] << 1);
  }
  if (flags & TextUnderline) {
    // 8 x 16: the bottom row; 16 x 16: row 14, one above the bottom.
    if (rowBytes == 1) {
      g[15] = 0xFF;
    } else {
      g[28] = 0xFF;
      g[29] = 0xFF;
    }
  }
}

// Eight glyph columns (bit 0x80 = leftmost) at BackBuffer index `at`, one by one.
static inline void DrawBits(int64_t at, uint8_t bits, uint8_t ink) {
  for (int k = 0; bits != 0; ++k, bits = static_cast<uint8_t>(bits << 1)) {
    if (bits & 0x80) BackBuffer[at + k] = ink;
  }
}

// Draws 16 rows of up to 16 columns (column c at bit 15 - c); every pixel is
// kept only where it lies on the screen, the on-screen columns as one mask.
// A half row of eight columns wholly on the screen is merged in one go.
static void DrawGlyphRows(int64_t x, int64_t y, const uint16_t* rows, int flags, uint8_t colour) {
  uint16_t visible = 0xFFFF;  // the common case: all sixteen columns on the screen
  if (x < 0 || x + 16 > kScreenWidth) {
    visible = 0;
    for (int c = 0; c < 16; ++c) {
      if (x + c >= 0 && x + c < kScreenWidth) visible = static_cast<uint16_t>(visible | (0x8000 >> c));
    }
  }
  if (visible == 0 || y >= kScreenHeight || y + kGlyphRows <= 0) return;
  const bool leftWhole = (visible & 0xFF00) == 0xFF00;
  const bool rightWhole = (visible & 0x00FF) == 0x00FF;
  const int firstRow = y < 0 ? static_cast<int>(-y) : 0;
  const int endRow = y + kGlyphRows > kScreenHeight ? static_cast<int>(kScreenHeight - y) : kGlyphRows;
  for (int r = firstRow; r < endRow; ++r) {
    uint16_t bits = rows[r] & visible;
    if (bits == 0) continue;
    uint8_t ink = (flags & TextGradient) ? static_cast<uint8_t>(colour + r) : colour;
    uint64_t inks = 0x0101010101010101ull * ink;
    int64_t at = (y + r) * kScreenWidth + x;  // screen index of glyph column 0
    uint8_t left = static_cast<uint8_t>(bits >> 8), right = static_cast<uint8_t>(bits);
    if (left != 0) {
      if (leftWhole) MergeEightPixels(BackBuffer + at, inks, left);
      else DrawBits(at, left, ink);
    }
    if (right != 0) {
      if (rightWhole) MergeEightPixels(BackBuffer + at + 8, inks, right);
      else DrawBits(at + 8, right, ink);
    }
  }
}

static void DrawAscii(int64_t x, int64_t y, uint8_t ch, int flags, uint8_t colour) {
  std::memcpy(GlyphBuffer, EnglishFont + ch * kGlyphRows, kGlyphRows);
  ApplyEffects(GlyphBuffer, 1, flags);
  if (x >= 0 && x + 8 <= kScreenWidth && y >= 0 && y + kGlyphRows <= kScreenHeight) {
    // Wholly on the screen (the common case): each row is one eight-pixel merge.
    uint8_t* at = BackBuffer + y * kScreenWidth + x;
    for (int r = 0; r < kGlyphRows; ++r, at += kScreenWidth) {
      if (GlyphBuffer[r] == 0) continue;
      const uint8_t ink = (flags & TextGradient) ? static_cast<uint8_t>(colour + r) : colour;
      MergeEightPixels(at, 0x0101010101010101ull * ink, GlyphBuffer[r]);
    }
    return;
  }
  uint16_t rows[kGlyphRows];
  for (int r = 0; r < kGlyphRows; ++r) rows[r] = static_cast<uint16_t>(GlyphBuffer[r] << 8);
  DrawGlyphRows(x, y, rows, flags, colour);
}

constexpr int kEffectFlags = TextUnderline | TextBold | TextShadow | TextOutline;

// A run of ASCII glyphs without effects lying wholly on the screen, drawn
// row by row across the run (glyphs never overlap, so the order of the
// pixels does not matter): two glyphs' rows merged as sixteen pixels at
// once. GlyphBuffer ends holding the last glyph, as glyph by glyph.
static void DrawAsciiRun(uint8_t* at, const uint8_t* chars, int count, int flags, uint8_t colour) {
  for (int r = 0; r < kGlyphRows; ++r, at += kScreenWidth) {
    const uint8_t ink = (flags & TextGradient) ? static_cast<uint8_t>(colour + r) : colour;
    const uint64_t inks = 0x0101010101010101ull * ink;
    const uint8_t* font = EnglishFont + r;
    int c = 0;
#if defined(__SSE2__)
    const __m128i inks16 = _mm_set1_epi8(static_cast<char>(ink));
    for (; c + 2 <= count; c += 2) {
      const uint8_t m0 = font[chars[c] * kGlyphRows], m1 = font[chars[c + 1] * kGlyphRows];
      if ((m0 | m1) == 0) continue;
      const __m128i sel = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[m0])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[m1])));
      __m128i* to = reinterpret_cast<__m128i*>(at + 8 * c);
      _mm_storeu_si128(to, _mm_or_si128(_mm_andnot_si128(sel, _mm_loadu_si128(to)), _mm_and_si128(sel, inks16)));
    }
#endif
    for (; c < count; ++c) {
      const uint8_t m = font[chars[c] * kGlyphRows];
      if (m != 0) MergeEightPixels(at + 8 * c, inks, m);
    }
  }
  std::memcpy(GlyphBuffer, EnglishFont + chars[count - 1] * kGlyphRows, kGlyphRows);
}

static void DrawHangul(int64_t x, int64_t y, uint8_t b0, uint8_t b1, int flags, uint8_t colour) {
  ComposeHangulGlyph(b0, b1);
  ApplyEffects(GlyphBuffer, 2, flags);
  uint16_t rows[kGlyphRows];
  for (int r = 0; r < kGlyphRows; ++r) {
    rows[r] = static_cast<uint16_t>(kSpread.v[GlyphBuffer[2 * r]] | kSpread.v[GlyphBuffer[2 * r + 1]] >> 1);
  }
  DrawGlyphRows(x, y, rows, flags, colour);
}

// Text longer than 99 characters is cut to its first 99.
void DrawText(int x, int y, int flags, int colour, const char* format, ...) {
  if (format == nullptr) return;
  char text[kTextBufferSize];
  va_list args;
  va_start(args, format);
  int written = 0;
  const char* plain = std::strcmp(format, "%s") == 0 ? va_arg(args, const char*) : nullptr;
  if (plain != nullptr) {
    // "%s" alone, the common call: the same cut copy without the formatter.
    while (written < kTextBufferSize - 1 && plain[written] != '\0') {
      text[written] = plain[written];
      ++written;
    }
    text[written] = '\0';
  } else {
    va_end(args);
    va_start(args, format);
    written = std::vsnprintf(text, sizeof text, format, args);
  }
  va_end(args);
  if (written <= 0) return;
  int length = static_cast<int>(std::strlen(text));  // never more than 99
  uint8_t ink = static_cast<uint8_t>(colour);
  int64_t px = x;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const bool rowsOnScreen = y >= 0 && y <= kScreenHeight - kGlyphRows;
  for (int p = 0; p < length;) {
    uint8_t b = bytes[p];
    if (b < 0x80 && rowsOnScreen && (flags & kEffectFlags) == 0 && px >= 0) {
      // The run of ASCII characters from p that lies wholly on the screen.
      int end = p;
      while (end < length && bytes[end] < 0x80 && px + 8 * (end - p + 1) <= kScreenWidth) ++end;
      if (end > p) {
        DrawAsciiRun(BackBuffer + y * kScreenWidth + px, bytes + p, end - p, flags, ink);
        px += 8 * (end - p);
        p = end;
        continue;
      }
    }
    if (b >= 0x80) {
      // A lead byte at the end pairs with the terminating zero.
      DrawHangul(px, y, b, static_cast<uint8_t>(text[p + 1]), flags, ink);
      p += 2;
      px += 16;
    } else {
      DrawAscii(px, y, b, flags, ink);
      p += 1;
      px += 8;
    }
  }
}

// The box is opaque and the text lies inside it, so where both fit on the
// screen every pixel is known: glyph ink or paper, written without reading.
void DrawBoxedText(int x, int y, int ink, int paper, const char* text) {
  if (text == nullptr) return;
  const int length = static_cast<int>(std::strlen(text));
  bool plain = length > 0 && x >= 0 && y >= 0 && y + kGlyphRows < kScreenHeight &&
               static_cast<int64_t>(x) + 8 * static_cast<int64_t>(length) < kScreenWidth;
  for (int p = 0; plain && p < length; ++p) plain = static_cast<uint8_t>(text[p]) < 0x80;
  if (!plain) {
    FillRect(x, y, static_cast<int>(ClampDrawCoordinate(static_cast<int64_t>(x) + 8 * static_cast<int64_t>(length))),
             static_cast<int>(ClampDrawCoordinate(static_cast<int64_t>(y) + kGlyphRows)), paper);
    DrawText(x, y, 0, ink, "%s", text);
    return;
  }
  const uint64_t inks = 0x0101010101010101ull * static_cast<uint8_t>(ink);
  const uint64_t papers = 0x0101010101010101ull * static_cast<uint8_t>(paper);
  const uint8_t* chars = reinterpret_cast<const uint8_t*>(text);
  uint8_t* at = BackBuffer + y * kScreenWidth + x;
  // paper ^ (sel & (ink ^ paper)): ink where the glyph bit is set, else paper.
  const uint64_t flip = inks ^ papers;
#if defined(__SSE2__)
  const __m128i papers16 = _mm_set1_epi8(static_cast<char>(paper));
  const __m128i flip16 = _mm_set1_epi8(static_cast<char>(ink ^ paper));
#endif
  for (int r = 0; r < kGlyphRows; ++r, at += kScreenWidth) {
    const uint8_t* font = EnglishFont + r;
    int c = 0;
#if defined(__SSE2__)
    for (; c + 2 <= length; c += 2) {
      const __m128i sel = _mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[font[chars[c] * kGlyphRows]])),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPixelSelect.v[font[chars[c + 1] * kGlyphRows]])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8 * c), _mm_xor_si128(papers16, _mm_and_si128(sel, flip16)));
    }
#endif
    for (; c < length; ++c) {
      uint64_t sel;
      std::memcpy(&sel, kPixelSelect.v[font[chars[c] * kGlyphRows]], 8);
      const uint64_t pixels = papers ^ (sel & flip);
      std::memcpy(at + 8 * c, &pixels, 8);
    }
    at[8 * length] = static_cast<uint8_t>(paper);
  }
  std::memset(at, static_cast<uint8_t>(paper), static_cast<size_t>(8 * length + 1));
  std::memcpy(GlyphBuffer, EnglishFont + chars[length - 1] * kGlyphRows, kGlyphRows);
}
