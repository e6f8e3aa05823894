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

static inline bool EightBytesZero(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v == 0;
}

// Tests the foreground mask a byte at a time, a zero byte skipping eight
// pixels, or eight bytes at a time over empty stretches. The two edge bytes of a row may lie partly off the view and go bit by bit;
// the bytes between lie wholly inside and are merged eight pixels at a time.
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
    for (int bi = firstByte + 1; bi < lastByte;) {
      if (bi + 8 <= lastByte && EightBytesZero(mask + bi)) {
        bi += 8;  // 64 pixels without foreground
        continue;
      }
      uint8_t m = mask[bi];
      uint8_t* to = dst + (bi * 8 - sx);
      if (m == 0xFF) {
        std::memcpy(to, src + bi * 8, 8);
      } else if (m != 0) {
        uint64_t from;
        std::memcpy(&from, src + bi * 8, 8);
        MergeEightPixels(to, from, m);
      }
      ++bi;
    }
    CopyEdgeBits(dst, lastByte * 8 - sx, src, lastByte * 8, mask[lastByte] & lastBits);
  }
}
