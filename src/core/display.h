// display.h: the back buffer, the palette and the full-screen display.
#pragma once
#include <cstdint>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Every drawing routine writes palette indices here; Present copies it out.
extern uint8_t BackBuffer[kScreenWidth * kScreenHeight];
// Entry y = y * 640, the offset of row y in BackBuffer (filled by InitDisplay).
extern int32_t RowOffsetTable[kScreenHeight];
// 256 entries of red, green, blue, each 0..63.
extern uint8_t Palette[256][3];

int InitDisplay();     // 0 on success, 1 on failure
int OpenDisplay();     // 0 on success, else the failed step 1, 2 or 3
int ApplyPalette();    // 0 on success, 1 on failure
void Present();
void ReleaseDisplay();
