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
