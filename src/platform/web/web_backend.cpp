// web_backend.cpp: the browser backend: the frame on the page's canvas, page keys to key messages, performance.now() as the timer.
#include <emscripten.h>

#include <cstdint>

#include "common/platform.h"

// The page side (web/karuvesta-page.js) keeps the canvas, the input queue and
// the pacing; these calls reach it through the Module object.
EM_JS(int, WebOpenCanvas, (), { return Module.kvOpenCanvas ? Module.kvOpenCanvas() : 0; });
EM_JS(void, WebPutFrame, (const uint32_t* pixels, int width, int height),
      { Module.kvPutFrame(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height); });
// Fills out[0..2] with one input event (kind, then two values); 0 when none waits.
EM_JS(int, WebNextInput, (int32_t* out), {
  const e = Module.kvNextInput ? Module.kvNextInput() : null;
  if (!e) return 0;
  HEAP32[out >> 2] = e[0];
  HEAP32[(out >> 2) + 1] = e[1];
  HEAP32[(out >> 2) + 2] = e[2];
  return 1;
});
// Asks the page whether to hold after this frame (a test hook: ?hold=N,...).
EM_JS(int, WebFramePresented, (uint32_t frame), { return Module.kvFramePresented ? Module.kvFramePresented(frame) : 0; });
EM_JS(int, WebHolding, (), { return Module.kvHolding ? Module.kvHolding() : 0; });
// The browser's turn: resumes at the next display refresh (or sooner, as the
// page's pacing says); the frame in progress is unwound and rewound around it.
EM_ASYNC_JS(void, WebYield, (), { await Module.kvYield(); });
EM_JS(double, WebNow, (), { return performance.now(); });

namespace {

// Input event kinds shared with the page script.
enum InputKind { kInputKey = 1, kInputMouse = 2 };

uint32_t Rgba[kFrameWidth * kFrameHeight];  // canvas bytes R, G, B, A as little-endian words
uint32_t Colours[256];
uint32_t Unlocks = 0;
int CanvasOpen = 0;

void TakeColours(const PALETTEENTRY* shown) {
  for (int i = 0; i < 256; ++i) {
    Colours[i] = 0xFF000000u | (static_cast<uint32_t>(shown[i].peBlue) << 16) |
                 (static_cast<uint32_t>(shown[i].peGreen) << 8) | shown[i].peRed;
  }
}

void Paint(const ScreenView& screen) {
  if (!CanvasOpen || screen.pixels == nullptr) return;
  TakeColours(screen.shown);
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* from = screen.pixels + y * screen.pitch;
    uint32_t* to = Rgba + y * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) to[x] = Colours[from[x]];
  }
  WebPutFrame(Rgba, kFrameWidth, kFrameHeight);
}

}  // namespace

HRESULT BackendDisplayStep(DisplayStep step) {
  if (step != StepCreate) return DD_OK;
  if (!CanvasOpen) CanvasOpen = WebOpenCanvas();
  return CanvasOpen ? DD_OK : DDERR_NODIRECTDRAWHW;
}

void BackendCloseDisplay() { CanvasOpen = 0; }

int BackendSurfacePitch() { return kFrameWidth; }

// Unlock 1 is the start-up lock, then one per Present: frame N of the loop is
// unlock N + 1, the numbering the headless runner uses. The yield comes after
// the frame is on the canvas, so a frame's steps keep their order and the
// browser paints and delivers input between frames.
void BackendShowFrame(const ScreenView& screen) {
  ++Unlocks;
  Paint(screen);
  if (!CanvasOpen) return;
  if (Unlocks > 1 && WebFramePresented(Unlocks - 1)) {
    while (WebHolding()) WebYield();
  }
  WebYield();
}

void BackendPaletteChanged(const ScreenView& screen) { Paint(screen); }

void BackendPollInput(int) {
  int32_t e[3];
  while (WebNextInput(e)) {
    switch (e[0]) {
      case kInputKey:
        if (e[1] > 0 && e[1] < 256) PlatformPostKey(static_cast<uint8_t>(e[1]), e[2]);
        break;
      case kInputMouse:
        // e[1] is the message, e[2] the frame position packed as x | y << 16.
        PlatformPostInput(static_cast<UINT>(e[1]), 0, static_cast<LPARAM>(static_cast<uint32_t>(e[2])));
        break;
      default:
        break;
    }
  }
}

// Whole milliseconds of performance.now(), wrapping at 32 bits as the
// multimedia timer does.
uint32_t BackendMilliseconds() {
  const double now = WebNow();
  return static_cast<uint32_t>(static_cast<uint64_t>(now));
}
