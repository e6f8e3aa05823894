// map.h: the 1000 x 1000 map picture, its two one-bit masks and the scroll.
#pragma once
#include <cstdint>

constexpr int kMapSize = 1000;
constexpr int kMaskRowBytes = 125;
constexpr int kMaskBytes = kMaskRowBytes * kMapSize;
constexpr int kMaxScrollX = kMapSize - 640;
constexpr int kMaxScrollY = kMapSize - 480;

extern const uint8_t MaskBitTable[8];

struct GameMapState {
  uint8_t image[kMapSize * kMapSize];
  uint8_t collision[kMaskBytes];
  uint8_t foreground[kMaskBytes];
  int32_t scrollX;
  int32_t scrollY;
  int32_t maskRowOffset[kMapSize];

  GameMapState();
  void SetScroll(int x, int y);
  bool IsBlocked(int column, int row) const;
};
extern GameMapState GameMap;

// Extracts the PCX member and decodes it (DecodeMapImage). When the member
// cannot be extracted or is shorter than 128 + 768 bytes, nothing is decoded,
// image and Palette stay as they were and the result is 1; otherwise the
// result is ApplyPalette's.
int LoadMapImage(const char* memberName, uint8_t* image);
// Decodes PCX member bytes: runs from offset 128 up to the palette, 1000 rows
// of 1000 bytes; a short run stream keeps what was decoded. Then the last 768
// bytes >> 2 become the Palette and ApplyPalette's result is returned. A
// member shorter than 128 + 768 bytes is refused with 1, nothing changed.
int DecodeMapImage(const uint8_t* data, uint32_t size, uint8_t* image);
// Extracts a mask member and installs it (InstallBitMask); 1 on success.
int LoadBitMask(const char* memberName, uint8_t* mask);
// Copies the first 125000 bytes into mask; a shorter member is refused with 0
// and the mask stays as it was.
int InstallBitMask(const uint8_t* data, uint32_t size, uint8_t* mask);
void CopyMapView();
void OverlayForeground();
