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

int LoadMapImage(const char* memberName, uint8_t* image);
int LoadBitMask(const char* memberName, uint8_t* mask);
void CopyMapView();
void OverlayForeground();
