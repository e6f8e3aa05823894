// headless.h: controls of the headless platform: scripted input, a controlled clock, captured frames, injected failures.
#pragma once
#include <cstdint>

#include "kvwin.h"

// A fresh platform: no window classes or windows, an empty queue, all keys
// up, no display objects, clock at 0 without auto-advance, no failures,
// pitch 640, no present hook, no frame store.
void HeadlessReset();

// Input, queued as the window system would for the window that has the
// keyboard when the message is taken (the last one created), so input queued
// before WinMain arrives in the first pump. A key down while already down is
// an auto-repeat; F10, Alt and keys pressed with Alt become system key
// messages. Characters come from TranslateMessage in the pump; HeadlessChar
// queues one directly.
void HeadlessKeyDown(int virtualKey);
void HeadlessKeyUp(int virtualKey);
void HeadlessChar(int code);
void HeadlessMouse(UINT message, int x, int y);  // WM_MOUSEMOVE or a button message at (x, y)
void HeadlessQuit();   // a quit message, as PostQuitMessage(0) would post
void HeadlessClose();  // the window system's close command for the focus window
int HeadlessQueueLength();

// The clock behind timeGetTime and GetTickCount: 32-bit milliseconds,
// wrapping. With auto-advance, every reading returns the time and then
// moves it on by that step.
void HeadlessSetTime(uint32_t ms);
void HeadlessAdvanceTime(uint32_t ms);
void HeadlessSetAutoAdvance(uint32_t msPerReading);
uint32_t HeadlessTime();  // the clock without reading it
// Sleep moves the clock on by its argument; this is the sum of all sleeps
// since the last reset.
uint32_t HeadlessSleptTotal();
// The path GetModuleFileNameA reports as the running program; "" (the
// default after a reset) reports none.
void HeadlessSetModulePath(const char* path);

// The display steps that can be made to fail, in the shell's order.
enum HeadlessStep {
  HeadlessStepCreate,            // DirectDrawCreate
  HeadlessStepCooperativeLevel,  // SetCooperativeLevel
  HeadlessStepDisplayMode,       // SetDisplayMode
  HeadlessStepCreateSurface,     // CreateSurface
  HeadlessStepLock,              // Lock of the primary surface
  HeadlessStepCreatePalette,     // CreatePalette
  HeadlessStepSetPalette,        // SetPalette on the primary surface
  kHeadlessStepCount
};
// Every later call of that step returns `result` (DD_OK lets it work again).
void HeadlessFail(HeadlessStep step, HRESULT result);
// Pitch of the next primary surface, 640 to 4096.
void HeadlessSetPitch(int pitch);

// A frame as the screen shows it: 640 x 480 indices, 640 bytes per row,
// and the 256 colours in force (8 bits per component, entries 0 and 255
// held at black and white unless the palette may change all 256).
struct HeadlessFrame {
  uint32_t number;  // 1 for the first unlock of the primary surface, and so on
  const uint8_t* pixels;
  uint8_t palette[256][3];
};
// Called at every unlock of the primary surface: InitDisplay's start-up lock
// is unlock 1, then one per Present.
void HeadlessSetPresentHook(void (*hook)(const HeadlessFrame& frame, void* user), void* user);
// Keeps a copy of the frame shown at every unlock (off by default).
void HeadlessStoreFrames(int on);
// The last stored frame; null before the first unlock with storing on.
const HeadlessFrame* HeadlessLastFrame();
uint32_t HeadlessUnlockCount();
// 64-bit FNV-1a over the frame's indices, then its 256 colours: equal frames
// as the screen shows them give equal hashes.
uint64_t HeadlessFrameHash(const HeadlessFrame& frame);
// The screen as it stands now (surface and palette in force); 0 while no
// primary surface exists.
int HeadlessReadScreen(uint8_t pixels[640 * 480], uint8_t palette[256][3]);

// What the display has been asked for, for checks.
struct HeadlessDisplayState {
  int objectAlive;
  uint32_t cooperativeFlags;
  HWND cooperativeWindow;
  int width;
  int height;
  int bitsPerPixel;
  int surfaceAlive;
  int surfaceLocked;
  int pitch;
  int palettesAlive;
  uint32_t attachedPaletteCaps;
};
HeadlessDisplayState HeadlessDisplay();
