// display.cpp: the back buffer, the palette and the full-screen display they are shown on.
#include "core/display.h"

#include <cstring>

#include "core/display_device.h"
#include "core/window.h"

// Palette indices in row-major order: pixel (x, y) is at y * kScreenWidth + x. Present copies the
// rows out to the screen.
uint8_t BackBuffer[kScreenWidth * kScreenHeight];
// Holds the row starts, so callers need no multiply. As a global it is all zero until InitDisplay
// fills it, which happens only after OpenDisplay succeeds.
int32_t RowOffsetTable[kScreenHeight];
// As a global it starts zeroed, so directDraw and primary are null until OpenDisplay sets them.
// ApplyPalette, Present and ReleaseDisplay test exactly that.
DisplayDeviceRecord DisplayDevice;

namespace {

// Exclusive full-screen control through MainWindow. OpenDisplay sets it before SetDisplayMode,
// which needs that control.
constexpr DWORD kCooperativeFlags = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE;  // 19
constexpr int kDisplayBits = 8;
// Shifting by 2 multiplies by 4: 63 becomes 252, and 42 becomes 168.
constexpr int kComponentShift = 2;  // 0..63 to the display's 0..252

// A fresh surface description of the platform's size.
void ResetDesc(DDSURFACEDESC& desc) {
  // Every field is cleared, then dwSize is set; it tells DirectDraw which structure it was given.
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof(DDSURFACEDESC);
}

// Locks the whole primary and keeps the address and pitch it gives.
int LockPrimary() {
  // desc is shared and Lock writes into it, so it is reset before each lock.
  ResetDesc(DisplayDevice.desc);
  if (DisplayDevice.primary->Lock(nullptr, &DisplayDevice.desc, 0, nullptr) != DD_OK) return 0;
  DisplayDevice.surface = static_cast<uint8_t*>(DisplayDevice.desc.lpSurface);
  // A pitch shorter than a row would make the copied rows overlap. Lock has succeeded by now, so
  // the surface is unlocked before failing.
  if (DisplayDevice.surface == nullptr || DisplayDevice.desc.lPitch < kScreenWidth) {
    DisplayDevice.primary->Unlock(nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

// Starts as the built-in table; the map picture's palette replaces it.
uint8_t Palette[256][3] = {
    {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},  // 0
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // 8
    {63, 63, 63}, {58, 58, 58}, {54, 54, 54}, {50, 50, 50}, {46, 46, 46}, {41, 41, 41}, {37, 37, 37}, {33, 33, 33},  // 16
    {29, 29, 29}, {24, 24, 24}, {20, 20, 20}, {16, 16, 16}, {12, 12, 12}, {7, 7, 7}, {3, 3, 3}, {0, 0, 0},  // 24
    {56, 63, 63}, {52, 60, 62}, {49, 56, 62}, {45, 53, 61}, {41, 50, 61}, {37, 46, 60}, {34, 43, 60}, {30, 40, 59},  // 32
    {26, 36, 59}, {22, 33, 58}, {19, 30, 58}, {15, 26, 57}, {11, 23, 57}, {7, 20, 56}, {4, 16, 56}, {0, 13, 55},  // 40
    {49, 60, 25}, {46, 57, 23}, {42, 54, 22}, {39, 51, 20}, {36, 48, 18}, {33, 45, 17}, {29, 42, 15}, {26, 39, 13},  // 48
    {23, 35, 12}, {20, 32, 10}, {16, 29, 8}, {13, 26, 7}, {10, 23, 5}, {7, 20, 3}, {3, 17, 2}, {0, 14, 0},  // 56
    {63, 63, 63}, {58, 59, 60}, {54, 55, 57}, {49, 51, 54}, {44, 46, 51}, {39, 42, 48}, {35, 38, 45}, {30, 34, 42},  // 64
    {48, 58, 63}, {42, 53, 59}, {37, 47, 55}, {31, 42, 51}, {25, 36, 48}, {19, 31, 44}, {14, 25, 40}, {8, 20, 36},  // 72
    {40, 48, 63}, {35, 42, 58}, {30, 37, 54}, {25, 31, 49}, {19, 25, 44}, {14, 19, 39}, {9, 14, 35}, {4, 8, 30},  // 80
    {30, 50, 30}, {26, 45, 27}, {22, 40, 23}, {18, 35, 20}, {14, 29, 16}, {10, 24, 13}, {6, 19, 9}, {2, 14, 6},  // 88
    {44, 52, 20}, {39, 47, 18}, {35, 42, 15}, {30, 37, 13}, {26, 33, 11}, {21, 28, 9}, {17, 23, 6}, {12, 18, 4},  // 96
    {46, 34, 22}, {41, 30, 19}, {37, 27, 17}, {32, 23, 14}, {28, 19, 12}, {23, 15, 9}, {19, 12, 7}, {14, 8, 4},  // 104
    {56, 42, 26}, {51, 38, 23}, {46, 33, 20}, {41, 29, 17}, {35, 25, 13}, {30, 21, 10}, {25, 16, 7}, {20, 12, 4},  // 112
    {52, 52, 50}, {47, 47, 45}, {41, 41, 40}, {36, 36, 35}, {30, 30, 29}, {25, 25, 24}, {19, 19, 19}, {14, 14, 14},  // 120
    {63, 50, 40}, {58, 45, 36}, {54, 41, 32}, {49, 36, 28}, {44, 32, 24}, {39, 27, 20}, {35, 23, 16}, {30, 18, 12},  // 128
    {63, 62, 56}, {59, 58, 51}, {55, 53, 47}, {51, 49, 42}, {46, 45, 38}, {42, 41, 33}, {38, 36, 29}, {34, 32, 24},  // 136
    {63, 56, 20}, {58, 51, 17}, {54, 46, 14}, {49, 41, 11}, {44, 35, 9}, {39, 30, 6}, {35, 25, 3}, {30, 20, 0},  // 144
    {63, 44, 16}, {58, 39, 14}, {54, 35, 11}, {49, 30, 9}, {44, 26, 7}, {39, 21, 5}, {35, 17, 2}, {30, 12, 0},  // 152
    {52, 36, 58}, {47, 32, 53}, {42, 27, 48}, {37, 23, 43}, {31, 19, 37}, {26, 15, 32}, {21, 10, 27}, {16, 6, 22},  // 160
    {36, 40, 58}, {32, 35, 53}, {27, 31, 48}, {23, 26, 43}, {19, 22, 39}, {15, 17, 34}, {10, 13, 29}, {6, 8, 24},  // 168
    {59, 0, 0}, {54, 0, 0}, {50, 0, 0}, {45, 0, 0}, {40, 0, 0}, {35, 0, 0}, {31, 0, 0}, {26, 0, 0},  // 176
    {63, 40, 44}, {58, 36, 40}, {53, 31, 35}, {48, 27, 31}, {43, 23, 27}, {38, 19, 23}, {33, 14, 18}, {28, 10, 14},  // 184
    {30, 56, 52}, {26, 51, 47}, {23, 45, 42}, {19, 40, 37}, {15, 34, 33}, {11, 29, 28}, {8, 23, 23}, {4, 18, 18},  // 192
    {63, 63, 30}, {58, 58, 27}, {54, 54, 23}, {49, 49, 20}, {44, 44, 16}, {39, 39, 13}, {35, 35, 9}, {30, 30, 6},  // 200
    {24, 28, 44}, {21, 24, 39}, {18, 21, 34}, {15, 17, 29}, {11, 14, 25}, {8, 10, 20}, {5, 7, 15}, {2, 3, 10},  // 208
    {40, 26, 14}, {34, 22, 12}, {28, 18, 10}, {22, 14, 8}, {48, 32, 18}, {54, 38, 22}, {44, 30, 20}, {36, 24, 16},  // 216
    {63, 52, 44}, {60, 46, 38}, {56, 42, 34}, {50, 36, 28}, {46, 32, 24}, {40, 28, 20}, {63, 56, 48}, {58, 48, 40},  // 224
    {40, 44, 50}, {34, 38, 46}, {28, 32, 40}, {22, 26, 34}, {46, 50, 56}, {52, 56, 60}, {18, 20, 28}, {12, 14, 20},  // 232
    {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {3, 3, 3}, {3, 3, 3}, {4, 4, 4},  // 240
    {5, 5, 5}, {5, 5, 5}, {6, 6, 6}, {6, 6, 6}, {7, 7, 7}, {7, 7, 7}, {8, 8, 8}, {60, 60, 60},  // 248
};

int OpenDisplay() {
  // The result names the failed step, but SetDisplayMode and CreateSurface both report 3. Objects
  // made before a failure stay in DisplayDevice for ReleaseDisplay.
  if (DirectDrawCreate(nullptr, &DisplayDevice.directDraw, nullptr) != DD_OK) return 1;
  if (DisplayDevice.directDraw->SetCooperativeLevel(MainWindow, kCooperativeFlags) != DD_OK) return 2;
  if (DisplayDevice.directDraw->SetDisplayMode(kScreenWidth, kScreenHeight, kDisplayBits) != DD_OK) return 3;
  DDSURFACEDESC desc;
  ResetDesc(desc);
  // DDSD_CAPS marks ddsCaps as the only field filled in; the primary surface takes its size from
  // the display mode just set.
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (DisplayDevice.directDraw->CreateSurface(&desc, &DisplayDevice.primary, nullptr) != DD_OK) return 3;
  return 0;
}

int InitDisplay() {
  if (OpenDisplay() != 0) return 1;
  for (int y = 0; y < kScreenHeight; ++y) RowOffsetTable[y] = y * kScreenWidth;
  // A surface that cannot be locked cannot be shown: a display failure.
  if (!LockPrimary()) return 1;
  // The trial lock only proves that locking works. It is released at once, because Present locks
  // afresh every frame.
  DisplayDevice.primary->Unlock(nullptr);
  return 0;
}

int ApplyPalette() {
  // Before OpenDisplay, or after ReleaseDisplay, nothing is touched and 1 is returned.
  if (DisplayDevice.directDraw == nullptr || DisplayDevice.primary == nullptr) return 1;
  PALETTEENTRY entries[256];
  // Entries 0 and 255 are never written by the loop, so they go to CreatePalette all zero, flags
  // included.
  std::memset(entries, 0, sizeof entries);
  // Entries 0 and 255 belong to the display (black and white).
  for (int i = 1; i < 255; ++i) {
    // For example, a component of 21 becomes 84.
    entries[i].peRed = static_cast<BYTE>(Palette[i][0] << kComponentShift);
    entries[i].peGreen = static_cast<BYTE>(Palette[i][1] << kComponentShift);
    entries[i].peBlue = static_cast<BYTE>(Palette[i][2] << kComponentShift);
  }
  IDirectDrawPalette* palette = nullptr;
  // A negative HRESULT is a failure; a null palette is refused as well.
  if (DisplayDevice.directDraw->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr) < 0 || palette == nullptr) {
    return 1;
  }
  // The result is kept so it can be reported after the palette's reference is released below.
  const HRESULT attached = DisplayDevice.primary->SetPalette(palette);
  // The surface holds its own reference while the palette is attached.
  palette->Release();
  return attached < 0 ? 1 : 0;
}

void Present() {
  // Until the display is opened, a frame is silently dropped.
  if (DisplayDevice.primary == nullptr) return;
  // Address and pitch are taken afresh from every lock; a frame whose lock
  // fails is skipped.
  if (!LockPrimary()) return;
  // Rows go one at a time: back-buffer rows are 640 bytes apart, surface rows lPitch bytes apart.
  // With a pitch of 768, row 2 starts at byte 1536 of the surface but at byte 1280 of the back
  // buffer.
  const uint8_t* from = BackBuffer;
  uint8_t* to = DisplayDevice.surface;
  for (int y = 0; y < kScreenHeight; ++y) {
    std::memcpy(to, from, kScreenWidth);
    from += kScreenWidth;
    to += DisplayDevice.desc.lPitch;
  }
  DisplayDevice.primary->Unlock(nullptr);
}

void ReleaseDisplay() {
  // A display that was never opened leaves nothing to release. The surface is released before the
  // object it was created from.
  if (DisplayDevice.directDraw == nullptr) return;
  // Once released, our reference is gone whatever count remains elsewhere.
  if (DisplayDevice.primary != nullptr) DisplayDevice.primary->Release();
  // Nulling everything makes a second call a no-op, and makes ApplyPalette and Present refuse.
  DisplayDevice.primary = nullptr;
  DisplayDevice.surface = nullptr;
  DisplayDevice.directDraw->Release();
  DisplayDevice.directDraw = nullptr;
}
