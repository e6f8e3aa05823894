// headless.cpp: the backend for tests and tools: scripted input, a controlled clock, captured frames.
#include "headless/headless.h"

#include <cstdio>
#include <cstring>

#include "common/platform.h"

namespace {

// The clock that BackendMilliseconds reads; AutoAdvance is added after each reading.
uint32_t Clock = 0;
uint32_t AutoAdvance = 0;
// Indexed by DisplayStep in BackendDisplayStep and by HeadlessStep in HeadlessFail; the
// static_assert below keeps the two counts equal.
HRESULT Failures[kDisplayStepCount];
int NextPitch = kFrameWidth;
void (*PresentHook)(const HeadlessFrame&, void*) = nullptr;
void* PresentUser = nullptr;
int StoreFrames = 0;
// Counts every BackendShowFrame call, whether or not the frame is copied.
uint32_t Unlocks = 0;
uint8_t FramePixels[kFrameWidth * kFrameHeight];
HeadlessFrame Frame;
int FrameValid = 0;
uint32_t Slept = 0;

// Sleeping moves the clock on, so paced loops can be checked frame by frame.
void SleepOnClock(DWORD milliseconds) {
  Clock += milliseconds;
  Slept += milliseconds;
}
// Initialising this namespace-scope constant installs the hook during static initialisation,
// before any test runs; HeadlessReset installs it again.
const int SleepHookSet = (PlatformSleepHook = SleepOnClock, 1);

// The program path GetModuleFileNameA reports: none unless a test sets one,
// so runs read "gamedata.dat" from the current folder only.
char ModulePath[1024];
// ModulePath starts empty, and GetModuleFileNameA answers an empty path with 0 rather than reading
// the executable's link.
const int ModulePathSet = (PlatformModulePath = ModulePath, 1);

static_assert(static_cast<int>(kHeadlessStepCount) == static_cast<int>(kDisplayStepCount), "step lists agree");

// Source rows are screen.pitch bytes apart and destination rows are packed kFrameWidth apart, so
// every pitch gives the same copy.
void CopyScreen(const ScreenView& screen, uint8_t* pixels, uint8_t palette[256][3]) {
  for (int y = 0; y < kFrameHeight; ++y) {
    std::memcpy(pixels + y * kFrameWidth, screen.pixels + y * screen.pitch, kFrameWidth);
  }
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = screen.shown[i].peRed;
    palette[i][1] = screen.shown[i].peGreen;
    palette[i][2] = screen.shown[i].peBlue;
  }
}

}  // namespace

HRESULT BackendDisplayStep(DisplayStep step) { return Failures[step]; }

void BackendCloseDisplay() {}

int BackendSurfacePitch() { return NextPitch; }

void BackendShowFrame(const ScreenView& screen) {
  ++Unlocks;
  // When nothing will look at the frame, copying is skipped; the unlock has already been counted.
  if (PresentHook == nullptr && !StoreFrames) return;
  CopyScreen(screen, FramePixels, Frame.palette);
  Frame.number = Unlocks;
  Frame.pixels = FramePixels;
  // Frame and its pixel buffer are reused at every unlock, so a pointer from HeadlessLastFrame
  // always shows the newest frame.
  FrameValid = 1;
  if (PresentHook != nullptr) PresentHook(Frame, PresentUser);
}

void BackendPaletteChanged(const ScreenView&) {}

void BackendPollInput(int) {}

// Returns the time, then moves it on: with AutoAdvance 16 and the clock at 0, three readings give
// 0, 16 and 32, and the clock ends at 48.
uint32_t BackendMilliseconds() {
  const uint32_t now = Clock;
  Clock += AutoAdvance;
  return now;
}

void HeadlessReset() {
  PlatformResetWindows();
  PlatformResetDisplay();
  Clock = 0;
  AutoAdvance = 0;
  for (HRESULT& f : Failures) f = DD_OK;
  NextPitch = kFrameWidth;
  PresentHook = nullptr;
  PresentUser = nullptr;
  StoreFrames = 0;
  Unlocks = 0;
  FrameValid = 0;
  Slept = 0;
  // SleepHookSet is 1 once static initialisation is done, so this restores the hook a test may
  // have replaced.
  PlatformSleepHook = SleepHookSet ? SleepOnClock : nullptr;
  ModulePath[0] = '\0';
  PlatformModulePath = ModulePathSet ? ModulePath : nullptr;
}

void HeadlessSetModulePath(const char* path) {
  std::snprintf(ModulePath, sizeof ModulePath, "%s", path != nullptr ? path : "");
}

uint32_t HeadlessSleptTotal() { return Slept; }

void HeadlessKeyDown(int virtualKey) { PlatformPostKey(static_cast<uint8_t>(virtualKey), 1); }

void HeadlessKeyUp(int virtualKey) { PlatformPostKey(static_cast<uint8_t>(virtualKey), 0); }

// lParam 1 is a repeat count of one.
void HeadlessChar(int code) { PlatformPostInput(WM_CHAR, static_cast<WPARAM>(code), 1); }

void HeadlessMouse(UINT message, int x, int y) {
  // x goes in the low 16 bits and y in the high 16: (3, 5) packs to 0x00050003, and -1 keeps only
  // its low 16 bits, 0xFFFF.
  const uint32_t packed = (static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16);
  PlatformPostInput(message, 0, static_cast<LPARAM>(packed));
}

void HeadlessQuit() { PostQuitMessage(0); }

void HeadlessClose() { PlatformPostInput(WM_CLOSE, 0, 0); }

int HeadlessQueueLength() { return PlatformQueueLength(); }

void HeadlessSetTime(uint32_t ms) { Clock = ms; }

void HeadlessAdvanceTime(uint32_t ms) { Clock += ms; }

void HeadlessSetAutoAdvance(uint32_t msPerReading) { AutoAdvance = msPerReading; }

uint32_t HeadlessTime() { return Clock; }

void HeadlessFail(HeadlessStep step, HRESULT result) {
  // A step outside the list is ignored.
  if (step >= 0 && step < kHeadlessStepCount) Failures[step] = result;
}

void HeadlessSetPitch(int pitch) {
  // Clamped: 100 becomes kFrameWidth and 5000 becomes kMaxSurfacePitch.
  NextPitch = pitch < kFrameWidth ? kFrameWidth : (pitch > kMaxSurfacePitch ? kMaxSurfacePitch : pitch);
}

void HeadlessSetPresentHook(void (*hook)(const HeadlessFrame&, void*), void* user) {
  PresentHook = hook;
  PresentUser = user;
}

void HeadlessStoreFrames(int on) { StoreFrames = on; }

const HeadlessFrame* HeadlessLastFrame() { return FrameValid ? &Frame : nullptr; }

uint64_t HeadlessFrameHash(const HeadlessFrame& frame) {
  // The FNV-1a step: each byte is xored in, then the hash is multiplied by the 64-bit prime,
  // starting from the offset basis.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(frame.pixels, 640 * 480);
  mix(&frame.palette[0][0], sizeof frame.palette);
  return h;
}

uint32_t HeadlessUnlockCount() { return Unlocks; }

// Reads the live surface through PlatformScreen, unlike HeadlessLastFrame, so it needs neither a
// hook nor frame storing.
int HeadlessReadScreen(uint8_t pixels[640 * 480], uint8_t palette[256][3]) {
  const ScreenView screen = PlatformScreen();
  if (screen.pixels == nullptr) return 0;
  CopyScreen(screen, pixels, palette);
  return 1;
}

HeadlessDisplayState HeadlessDisplay() {
  const DisplayInfo info = PlatformDisplayInfo();
  HeadlessDisplayState s{};
  s.objectAlive = info.objectAlive;
  s.cooperativeFlags = info.cooperativeFlags;
  s.cooperativeWindow = info.cooperativeWindow;
  s.width = info.modeWidth;
  s.height = info.modeHeight;
  s.bitsPerPixel = info.modeBits;
  s.surfaceAlive = info.surfaceAlive;
  s.surfaceLocked = info.surfaceLocked;
  s.pitch = info.pitch;
  s.palettesAlive = info.palettesAlive;
  s.attachedPaletteCaps = info.attachedPaletteCaps;
  return s;
}
