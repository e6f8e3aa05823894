// map.cpp: the map picture (PCX decoding), its collision and foreground masks, scroll and per-frame copies.
#include "gfx/map.h"

#include <cstring>

#include "gfx/loader_problem.h"
#include "gfx/pixel_select.h"
#include "core/extraction.h"
#include "core/display.h"

const uint8_t MaskBitTable[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

constexpr uint32_t kPcxHeaderSize = 128;
constexpr uint32_t kPcxPaletteSize = 768;

GameMapState::GameMapState() {
  scrollX = 0;
  scrollY = 0;
  for (int y = 0; y < kMapSize; ++y) maskRowOffset[y] = y * kMaskRowBytes;
}

void GameMapState::SetScroll(int x, int y) {
  scrollX = x < 0 ? 0 : (x > kMaxScrollX ? kMaxScrollX : x);
  scrollY = y < 0 ? 0 : (y > kMaxScrollY ? kMaxScrollY : y);
}

bool GameMapState::IsBlocked(int column, int row) const {
  if (column < 0 || column >= kMapSize || row < 0 || row >= kMapSize) return true;
  return (collision[maskRowOffset[row] + (column >> 3)] & MaskBitTable[column & 7]) != 0;
}

// Decodes PCX runs from in[0..size) into 1000 rows of 1000 bytes. A run that
// passes the row end is cut there; when the data ends early the rows and the
// part of a row decoded so far stay, the rest of the image is untouched.
static void DecodePcxRows(const uint8_t* in, uint32_t size, uint8_t* image) {
  uint32_t pos = 0;
  for (int y = 0; y < kMapSize; ++y) {
    uint8_t* row = image + y * kMapSize;
    int x = 0;
    while (x < kMapSize) {
      if (pos >= size) return NoteLoaderProblem("pixel data ends in row %d of %d; the rows after it kept", y, kMapSize);
      uint8_t b = in[pos++];
      if (b < 0xC0) {
        row[x++] = b;
        continue;
      }
      if (pos >= size) return NoteLoaderProblem("pixel data ends in row %d of %d; the rows after it kept", y, kMapSize);
      uint8_t v = in[pos++];
      int run = b & 0x3F;
      if (run > kMapSize - x) run = kMapSize - x;
      std::memset(row + x, v, static_cast<size_t>(run));
      x += run;
    }
  }
}

int DecodeMapImage(const uint8_t* data, uint32_t size, uint8_t* image) {
  ClearLoaderProblem();
  if (data == nullptr || size < kPcxHeaderSize + kPcxPaletteSize) {
    NoteLoaderProblem("%u bytes, shorter than a 128-byte header and a 768-byte palette", size);
    return 1;
  }
  // The runs end where the palette begins, so pixels never come from it.
  DecodePcxRows(data + kPcxHeaderSize, size - kPcxHeaderSize - kPcxPaletteSize, image);
  const uint8_t* pal = data + size - kPcxPaletteSize;
  for (uint32_t i = 0; i < kPcxPaletteSize; ++i) Palette[i / 3][i % 3] = pal[i] >> 2;
  return ApplyPalette();
}

// A member that cannot be extracted is not decoded: image and palette stay.
int LoadMapImage(const char* memberName, uint8_t* image) {
  if (!ExtractToHolder(memberName)) return 1;
  int result = DecodeMapImage(ExtractedFile.data, ExtractedFile.size, image);
  LogLoaderProblem(memberName, __FILE__, __LINE__);
  return result;
}

int InstallBitMask(const uint8_t* data, uint32_t size, uint8_t* mask) {
  ClearLoaderProblem();
  if (data == nullptr || size < static_cast<uint32_t>(kMaskBytes)) {
    NoteLoaderProblem("%u bytes, shorter than a mask's %d", size, kMaskBytes);
    return 0;
  }
  std::memcpy(mask, data, kMaskBytes);
  return 1;
}

int LoadBitMask(const char* memberName, uint8_t* mask) {
  if (!ExtractToHolder(memberName)) return 0;
  int result = InstallBitMask(ExtractedFile.data, ExtractedFile.size, mask);
  LogLoaderProblem(memberName, __FILE__, __LINE__);
  return result;
}

// Scroll values are clamped again here so a stray direct write of the
// fields can never make a copy leave the map.
static inline int ClampInt(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

void CopyMapView() {
  int sx = ClampInt(GameMap.scrollX, kMaxScrollX);
  int sy = ClampInt(GameMap.scrollY, kMaxScrollY);
  const uint8_t* src = GameMap.image + sy * kMapSize + sx;
  uint8_t* dst = BackBuffer;
  for (int vy = 0; vy < kScreenHeight; ++vy) {
    std::memcpy(dst, src, kScreenWidth);
    src += kMapSize;
    dst += kScreenWidth;
  }
}

// The foreground bits of view columns 64j .. 64j + 63 of one row, leftmost
// in bit 63: the eight mask bytes from `at` (the byte holding the first
// column, whose bit `shift` is that column) read most significant first,
// shifted left by `shift` and filled from the next byte. With shift 0 that
// next byte is not read, so the reads stay inside the row: for shift > 0 the
// view's last column lies in byte at + 8 of the row's last word.
static inline uint64_t ViewMaskWord(const uint8_t* at, int shift) {
  uint64_t word;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&word, at, 8);
  word = __builtin_bswap64(word);
#else
  word = 0;
  for (int k = 0; k < 8; ++k) word = word << 8 | at[k];
#endif
  if (shift == 0) return word;
  return word << shift | static_cast<uint64_t>(at[8] >> (8 - shift));
}

// Sixty-four view pixels under a mixed view mask word, sixteen at a time;
// empty pairs of bytes are skipped, full ones copied.
static inline void OverlaySixtyFour(uint8_t* dst, const uint8_t* src, uint64_t bits) {
  for (int k = 0; k < 4; ++k, bits <<= 16) {
    const uint8_t m0 = static_cast<uint8_t>(bits >> 56), m1 = static_cast<uint8_t>(bits >> 48);
    if ((m0 | m1) == 0) continue;
    if ((m0 & m1) == 0xFF) {
      std::memcpy(dst + 16 * k, src + 16 * k, 16);
    } else {
      MergeSixteenPixels(dst + 16 * k, src + 16 * k, m0, m1);
    }
  }
}

// Works in view columns: each row is ten words of 64 pixels, whose mask bits
// are gathered from the map's mask bytes at the scroll's bit offset, so no
// word is cut at the view's edges. An empty word is skipped, a run of full
// words copied in one go, a mixed word merged sixteen pixels at a time.
void OverlayForeground() {
  const int sx = ClampInt(GameMap.scrollX, kMaxScrollX);
  const int sy = ClampInt(GameMap.scrollY, kMaxScrollY);
  const int shift = sx & 7;
  constexpr int kWords = kScreenWidth / 64;
  for (int vy = 0; vy < kScreenHeight; ++vy) {
    const int my = sy + vy;
    const uint8_t* mask = GameMap.foreground + GameMap.maskRowOffset[my] + (sx >> 3);
    const uint8_t* src = GameMap.image + my * kMapSize + sx;  // indexed by view column
    uint8_t* dst = BackBuffer + vy * kScreenWidth;
    int j = 0;
    while (j < kWords) {
      const uint64_t bits = ViewMaskWord(mask + 8 * j, shift);
      if (bits == 0) {
        ++j;
      } else if (bits == ~0ull) {
        const int runStart = j;
        do {
          ++j;
        } while (j < kWords && ViewMaskWord(mask + 8 * j, shift) == ~0ull);
        std::memcpy(dst + 64 * runStart, src + 64 * runStart, static_cast<size_t>(j - runStart) * 64);
      } else {
        OverlaySixtyFour(dst + 64 * j, src + 64 * j, bits);
        ++j;
      }
    }
  }
}
