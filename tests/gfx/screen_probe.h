// screen_probe.h: test helpers that clear the back buffer and list the pixels a drawing call changed.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "shell/display.h"

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

inline void ClearScreen(uint8_t background) { std::memset(BackBuffer, background, sizeof BackBuffer); }

// Every pixel whose value differs from the background.
inline PixelSet ChangedPixels(uint8_t background) {
  PixelSet out;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (BackBuffer[y * kScreenWidth + x] != background) out.insert({x, y});
    }
  }
  return out;
}

// All pixels of the inclusive rectangle (x1, y1)..(x2, y2).
inline void AddRect(PixelSet& set, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) set.insert({x, y});
  }
}

inline PixelSet RectPixels(int x1, int y1, int x2, int y2) {
  PixelSet s;
  AddRect(s, x1, y1, x2, y2);
  return s;
}

inline uint8_t ScreenAt(int x, int y) { return BackBuffer[y * kScreenWidth + x]; }
