// platform.h: what the shared window-system and display code and the two backends say to each other.
#pragma once
#include <cstddef>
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

// Where Sleep goes instead of the system's own wait when set (the headless
// backend moves its clock); null in the game.
extern void (*PlatformSleepHook)(DWORD milliseconds);
// What GetModuleFileNameA reports instead of the real program when set
// ("" for unknown); the headless backend sets it, null in the game.
extern const char* PlatformModulePath;

// Shared code used by the backends.
void PlatformPostKey(uint8_t virtualKey, int down);  // key message to the focus window
// Any input message for the window that has the keyboard when it is taken.
void PlatformPostInput(UINT message, WPARAM wparam, LPARAM lparam);
HWND PlatformFocusWindow();
const char* PlatformWindowName();  // the focus window's name, "" when none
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

// Keys a backend keeps for itself: they never become key messages.
enum HotKey { HotKeyNone, HotKeyWindowToggle, HotKeyScreenshot };
// Alt+Enter switches full-screen and window; F12 saves a screenshot.
HotKey HotKeyFor(uint8_t virtualKey, int altHeld);
// The screen as shown (palette applied) as an indexed PNG on fd; 1 when all
// of it was written.
int WriteScreenPng(int fd, const ScreenView& screen);
// Writes the screen to "karuvesta-NNNN.png" in the current folder, NNNN the
// first number from 0001 whose file does not exist (created exclusively,
// nothing overwritten; a failed write removes only its own file). The number
// used, with the name in name, or 0 when nothing was saved.
int SaveScreenshot(const ScreenView& screen, char* name, size_t nameSize);
