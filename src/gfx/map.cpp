// map.cpp: the map picture (PCX decoding), its collision and foreground masks, scroll and per-frame copies.
#include "gfx/map.h"

#include <cstring>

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
      if (pos >= size) return;
      uint8_t b = in[pos++];
      if (b < 0xC0) {
        row[x++] = b;
        continue;
      }
      if (pos >= size) return;
      uint8_t v = in[pos++];
      int run = b & 0x3F;
      if (run > kMapSize - x) run = kMapSize - x;
      std::memset(row + x, v, static_cast<size_t>(run));
      x += run;
    }
  }
}

int DecodeMapImage(const uint8_t* data, uint32_t size, uint8_t* image) {
  if (data == nullptr || size < kPcxHeaderSize + kPcxPaletteSize) return 1;
  // The runs end where the palette begins, so pixels never come from it.
  DecodePcxRows(data + kPcxHeaderSize, size - kPcxHeaderSize - kPcxPaletteSize, image);
  const uint8_t* pal = data + size - kPcxPaletteSize;
  for (uint32_t i = 0; i < kPcxPaletteSize; ++i) Palette[i / 3][i % 3] = pal[i] >> 2;
  return ApplyPalette();
}

// A member that cannot be extracted is not decoded: image and palette stay.
int LoadMapImage(const char* memberName, uint8_t* image) {
  if (!ExtractToHolder(memberName)) return 1;
  return DecodeMapImage(ExtractedFile.data, ExtractedFile.size, image);
}

int InstallBitMask(const uint8_t* data, uint32_t size, uint8_t* mask) {
  if (data == nullptr || size < static_cast<uint32_t>(kMaskBytes)) return 0;
  std::memcpy(mask, data, kMaskBytes);
  return 1;
}

int LoadBitMask(const char* memberName, uint8_t* mask) {
  if (!ExtractToHolder(memberName)) return 0;
  return InstallBitMask(ExtractedFile.data, ExtractedFile.size, mask);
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

// Bits of a mask byte that fall on map columns >= first (0..7) and <= last (0..7).
static inline uint8_t BitsFrom(int first) { return static_cast<uint8_t>(0xFF >> first); }
static inline uint8_t BitsTo(int last) { return static_cast<uint8_t>(0xFF << (7 - last)); }

// An edge byte of a view row, pixel by pixel; its bits off the view are
// already cleared, so vx + k stays inside the row.
static inline void CopyEdgeBits(uint8_t* dst, int vx, const uint8_t* src, int mx, uint8_t m) {
  for (int k = 0; m != 0; ++k, m = static_cast<uint8_t>(m << 1)) {
    if (m & 0x80) dst[vx + k] = src[mx + k];
  }
}

// Sixty-four pixels under eight mask bytes, sixteen at a time; empty pairs
// are skipped, full ones copied.
static inline void OverlaySixtyFour(uint8_t* dst, const uint8_t* src, const uint8_t* mask) {
  for (int k = 0; k < 8; k += 2) {
    const uint8_t m0 = mask[k], m1 = mask[k + 1];
    if ((m0 | m1) == 0) continue;
    if ((m0 & m1) == 0xFF) {
      std::memcpy(dst + 8 * k, src + 8 * k, 16);
    } else {
      MergeSixteenPixels(dst + 8 * k, src + 8 * k, m0, m1);
    }
  }
}

// The two edge bytes of a row may lie partly off the view and go bit by bit;
// the bytes between lie wholly inside: eight of them (64 pixels) are read as
// one word, skipped when empty and copied whole when full, the rest merged
// sixteen pixels at a time, the last 0 to 7 bytes one by one.
void OverlayForeground() {
  int sx = ClampInt(GameMap.scrollX, kMaxScrollX);
  int sy = ClampInt(GameMap.scrollY, kMaxScrollY);
  int firstByte = sx >> 3;
  int lastByte = (sx + kScreenWidth - 1) >> 3;
  uint8_t firstBits = BitsFrom(sx & 7);
  uint8_t lastBits = BitsTo((sx + kScreenWidth - 1) & 7);
  for (int vy = 0; vy < kScreenHeight; ++vy) {
    int my = sy + vy;
    const uint8_t* mask = GameMap.foreground + GameMap.maskRowOffset[my];
    const uint8_t* src = GameMap.image + my * kMapSize;  // indexed by map column
    uint8_t* dst = BackBuffer + vy * kScreenWidth;         // indexed by view column
    CopyEdgeBits(dst, firstByte * 8 - sx, src, firstByte * 8, mask[firstByte] & firstBits);
    int bi = firstByte + 1;
    for (; bi + 8 <= lastByte; bi += 8) {
      uint64_t word;
      std::memcpy(&word, mask + bi, 8);
      if (word == 0) continue;
      uint8_t* to = dst + (bi * 8 - sx);
      if (word == ~0ull) {
        std::memcpy(to, src + bi * 8, 64);
      } else {
        OverlaySixtyFour(to, src + bi * 8, mask + bi);
      }
    }
    for (; bi < lastByte; ++bi) {
      uint8_t m = mask[bi];
      if (m == 0) continue;
      uint64_t from;
      std::memcpy(&from, src + bi * 8, 8);
      MergeEightPixels(dst + (bi * 8 - sx), from, m);
    }
    CopyEdgeBits(dst, lastByte * 8 - sx, src, lastByte * 8, mask[lastByte] & lastBits);
  }
}
