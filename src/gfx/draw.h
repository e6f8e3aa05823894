// draw.h: solid-colour primitives with inclusive corners.
#pragma once

// All four clip to the 640 x 480 back buffer and use the low 8 bits of colour.
void DrawVLine(int x, int y1, int y2, int colour);
void FillRect(int x1, int y1, int x2, int y2, int colour);
// Outline: spans on rows y1 and y2, vertical lines at x1 and x2.
void DrawRect(int x1, int y1, int x2, int y2, int colour);
// Row r of the rectangle sets columns x1 + r % 2, x1 + r % 2 + 2, ... up to
// x2; nothing when y1 > y2. Corners are not reordered.
void FillChecker(int x1, int y1, int x2, int y2, int colour);

#include <cstdint>
// The farthest a drawing coordinate needs to go: beyond it everything a window
// draws (frames of at most 4096 pixels, 99-character text) is off the screen.
constexpr int64_t kDrawCoordinateLimit = 1 << 24;
// A position worked out in 64 bits, brought into +-kDrawCoordinateLimit with
// its parity kept (the checkerboard's phase follows its corner), so callers
// can add offsets and frame sizes to any window corner without overflow.
inline int ClampDrawCoordinate(int64_t v) {
  if (v > kDrawCoordinateLimit) v = kDrawCoordinateLimit - ((v - kDrawCoordinateLimit) & 1);
  if (v < -kDrawCoordinateLimit) v = -kDrawCoordinateLimit + ((-kDrawCoordinateLimit - v) & 1);
  return static_cast<int>(v);
}
