// platform.h: what the shared window-system and display code and the two backends say to each other.
#pragma once
#include <cstdint>

#include "kvwin.h"

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kMaxSurfacePitch = 4096;

// The display calls a backend may refuse, in the order the shell makes them.
enum DisplayStep {
  StepCreate,
  StepCooperativeLevel,
  StepDisplayMode,
  StepCreateSurface,
  StepLock,
  StepCreatePalette,
  StepSetPalette,
  kDisplayStepCount
};

// The screen as the display shows it: the primary surface's bytes at its
// pitch and the palette in force after the display's own rules.
struct ScreenView {
  const uint8_t* pixels;  // null while no primary surface exists
  int pitch;
  const PALETTEENTRY* shown;  // 256 entries
};

// The display's bookkeeping, for the headless controls and the tests.
struct DisplayInfo {
  int objectAlive;  // the DirectDraw object exists
  DWORD cooperativeFlags;
  HWND cooperativeWindow;
  int modeWidth;
  int modeHeight;
  int modeBits;
  int surfaceAlive;
  int surfaceLocked;
  int pitch;
  int palettesAlive;
  DWORD attachedPaletteCaps;  // 0 when no palette is attached
};

// Implemented by each backend.
HRESULT BackendDisplayStep(DisplayStep step);  // DD_OK lets the step go on
void BackendCloseDisplay();                    // the last display reference went away
int BackendSurfacePitch();                     // pitch of the next primary surface, >= 640
void BackendShowFrame(const ScreenView& screen);       // a lock of the primary ended
void BackendPaletteChanged(const ScreenView& screen);  // another palette is in force
void BackendPollInput(int wait);                       // move outside events into the queue
uint32_t BackendMilliseconds();                        // one reading of the millisecond timer

// Shared code used by the backends.
void PlatformPostKey(uint8_t virtualKey, int down);  // key message to the focus window
// Any input message for the window that has the keyboard when it is taken.
void PlatformPostInput(UINT message, WPARAM wparam, LPARAM lparam);
HWND PlatformFocusWindow();
ScreenView PlatformScreen();
DisplayInfo PlatformDisplayInfo();
void PlatformResetWindows();  // no classes, no windows, empty queue, all keys up
void PlatformResetDisplay();  // drops every display object without calling the backend
int PlatformQueueLength();

// Where the 640 x 480 frame goes in an output of the given size: the
// largest whole-number scale that fits, centred, 4:3 kept; an output
// smaller than the frame gets the frame shrunk to fit, still 4:3.
struct ViewRect {
  int x;
  int y;
  int w;
  int h;
};
ViewRect FitFrame(int outputWidth, int outputHeight);
