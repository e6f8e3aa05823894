// sdl_backend.cpp: the game's backend: a full-screen SDL2 window showing the 8-bit frame, keyboard to key messages.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/platform.h"

namespace {

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
int VideoStarted = 0;
uint32_t Colours[256];  // the shown palette as ARGB, taken at every show
int Windowed = 0;       // a resizable window instead of the full-screen display
uint8_t HeldHotKeys[SDL_NUM_SCANCODES];  // hot keys down: their release is kept too

// Drivers that open no screen anyone can see or type into: the game would
// run blind and could never be ended, so they count as no display.
const char* const kBlindDrivers[] = {"dummy", "offscreen", "evdev"};

// Scancode ranges that map onto runs of virtual-key codes.
struct KeyRun {
  SDL_Scancode first;
  SDL_Scancode last;
  uint8_t firstKey;
};
constexpr KeyRun kKeyRuns[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, VK_F1},
};

struct KeyPair {
  SDL_Scancode scancode;
  uint8_t virtualKey;
};
constexpr KeyPair kKeyPairs[] = {
    {SDL_SCANCODE_0, '0'},           {SDL_SCANCODE_ESCAPE, VK_ESCAPE},   {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_SPACE, VK_SPACE}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},      {SDL_SCANCODE_LEFT, VK_LEFT},       {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},  {SDL_SCANCODE_DOWN, VK_DOWN},       {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT}, {SDL_SCANCODE_LCTRL, VK_CONTROL},   {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},    {SDL_SCANCODE_RALT, VK_MENU},       {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},     {SDL_SCANCODE_COMMA, 0xBC},         {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},     {SDL_SCANCODE_SLASH, 0xBF},         {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},   {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
};

uint8_t VirtualKeyOf(SDL_Scancode scancode) {
  for (const KeyRun& run : kKeyRuns) {
    if (scancode >= run.first && scancode <= run.last) return static_cast<uint8_t>(run.firstKey + (scancode - run.first));
  }
  for (const KeyPair& pair : kKeyPairs) {
    if (pair.scancode == scancode) return pair.virtualKey;
  }
  return 0;
}

int OpenVideo() {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without a Wayland session the Wayland driver's probe prints complaints
  // of its own; the game must leave silently when there is no display.
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* blind : kBlindDrivers) {
    if (driver == nullptr || std::strcmp(driver, blind) == 0) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return 0;
    }
  }
  VideoStarted = 1;
  return 1;
}

// The largest whole scale at which the 640 x 480 frame fits the desktop's
// usable area (at least 1).
int WindowScale() {
  SDL_Rect usable;
  const int display = Window != nullptr && SDL_GetWindowDisplayIndex(Window) >= 0 ? SDL_GetWindowDisplayIndex(Window) : 0;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
  const int scaleX = usable.w / kFrameWidth;
  const int scaleY = usable.h / kFrameHeight;
  const int scale = scaleX < scaleY ? scaleX : scaleY;
  return scale > 1 ? scale : 1;
}

// KARUVESTA_WINDOWED=1 starts in a window; "0" or unset, full-screen.
int WantWindow() {
  const char* value = SDL_getenv("KARUVESTA_WINDOWED");
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) return 0;
  if (std::strcmp(value, "1") == 0) return 1;
  std::fprintf(stderr, "karuvesta: KARUVESTA_WINDOWED=\"%.40s\" ignored (1 for a window): full-screen\n", value);
  return 0;
}

void EnterWindow() {
  const int scale = WindowScale();
  const int display = SDL_GetWindowDisplayIndex(Window) >= 0 ? SDL_GetWindowDisplayIndex(Window) : 0;
  SDL_SetWindowFullscreen(Window, 0);
  SDL_SetWindowBordered(Window, SDL_TRUE);
  SDL_SetWindowResizable(Window, SDL_TRUE);
  SDL_SetWindowSize(Window, kFrameWidth * scale, kFrameHeight * scale);
  SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_ShowCursor(SDL_ENABLE);
  Windowed = 1;
}

void EnterFullScreen() {
  SDL_DisplayMode desktop;
  const int display = SDL_GetWindowDisplayIndex(Window) >= 0 ? SDL_GetWindowDisplayIndex(Window) : 0;
  SDL_SetWindowResizable(Window, SDL_FALSE);
  SDL_SetWindowBordered(Window, SDL_FALSE);
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    SDL_SetWindowPosition(Window, SDL_WINDOWPOS_UNDEFINED_DISPLAY(display), SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
    SDL_SetWindowSize(Window, desktop.w, desktop.h);
  }
  SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(SDL_DISABLE);
  Windowed = 0;
}

// The exclusive mode: a desktop-sized full-screen window (or, when asked
// for, a window of the frame at a whole scale), a renderer that never waits
// for the vertical blank, and a streaming texture for the frame.
int OpenScreen() {
  // Desktop-sized from the start, so the screen is covered even where no
  // window manager carries out the full-screen request.
  SDL_DisplayMode desktop;
  int width = kFrameWidth;
  int height = kFrameHeight;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    width = desktop.w;
    height = desktop.h;
  }
  const char* title = PlatformWindowName();
  if (title[0] == '\0') title = "Karuvesta";
  Windowed = WantWindow();
  if (Windowed) {
    const int scale = WindowScale();
    Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFrameWidth * scale,
                              kFrameHeight * scale, SDL_WINDOW_RESIZABLE);
  } else {
    Window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
  }
  if (Window == nullptr) return 0;
  Renderer = SDL_CreateRenderer(Window, -1, 0);
  if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  if (Renderer == nullptr) return 0;
  Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
  if (Texture == nullptr) return 0;
  SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
  SDL_ShowCursor(Windowed ? SDL_ENABLE : SDL_DISABLE);
  return 1;
}

void CloseScreen() {
  if (Texture != nullptr) SDL_DestroyTexture(Texture);
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  if (Window != nullptr) SDL_DestroyWindow(Window);
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
}

void TakeColours(const PALETTEENTRY* shown) {
  for (int i = 0; i < 256; ++i) {
    Colours[i] = 0xFF000000u | (static_cast<uint32_t>(shown[i].peRed) << 16) |
                 (static_cast<uint32_t>(shown[i].peGreen) << 8) | shown[i].peBlue;
  }
}

void Show(const ScreenView& screen) {
  if (Texture == nullptr || screen.pixels == nullptr) return;
  void* target = nullptr;
  int targetPitch = 0;
  TakeColours(screen.shown);
  if (SDL_LockTexture(Texture, nullptr, &target, &targetPitch) != 0) return;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* from = screen.pixels + y * screen.pitch;
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + y * targetPitch);
    for (int x = 0; x < kFrameWidth; ++x) to[x] = Colours[from[x]];
  }
  SDL_UnlockTexture(Texture);
  int outW = 0;
  int outH = 0;
  SDL_GetRendererOutputSize(Renderer, &outW, &outH);
  const ViewRect fit = FitFrame(outW, outH);
  const SDL_Rect where{fit.x, fit.y, fit.w, fit.h};
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, Texture, nullptr, &where);
  SDL_RenderPresent(Renderer);
}

// Window pixels to frame pixels, through the fitted rectangle.
LPARAM FramePosition(int windowX, int windowY) {
  int outW = 0;
  int outH = 0;
  if (Renderer == nullptr || SDL_GetRendererOutputSize(Renderer, &outW, &outH) != 0) return 0;
  int winW = 0;
  int winH = 0;
  SDL_GetWindowSize(Window, &winW, &winH);
  const ViewRect fit = FitFrame(outW, outH);
  if (fit.w == 0 || winW == 0 || winH == 0) return 0;
  int x = (windowX * outW / winW - fit.x) * kFrameWidth / fit.w;
  int y = (windowY * outH / winH - fit.y) * kFrameHeight / fit.h;
  x = x < 0 ? 0 : (x >= kFrameWidth ? kFrameWidth - 1 : x);
  y = y < 0 ? 0 : (y >= kFrameHeight ? kFrameHeight - 1 : y);
  return static_cast<LPARAM>(static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16));
}

void PostMouse(UINT message, int x, int y) { PlatformPostInput(message, 0, FramePosition(x, y)); }

void TakeScreenshot() {
  char name[64];
  if (SaveScreenshot(PlatformScreen(), name, sizeof name) > 0) {
    std::fprintf(stderr, "karuvesta: saved %s\n", name);
  } else {
    std::fprintf(stderr, "karuvesta: the screenshot could not be saved in the current folder\n");
  }
}

// Alt+Enter and F12 are the backend's own: down, repeat and release never
// become key messages, so the scene's key state never sees them.
bool KeepHotKey(const SDL_KeyboardEvent& key, uint8_t virtualKey) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return false;
  if (key.type == SDL_KEYUP) {
    if (!HeldHotKeys[code]) return false;
    HeldHotKeys[code] = 0;
    return true;
  }
  // The modifiers as they were at this key, not now: events may wait in the queue.
  const HotKey hot = HotKeyFor(virtualKey, (key.keysym.mod & KMOD_ALT) != 0);
  if (hot == HotKeyNone) return HeldHotKeys[code] != 0;  // a repeat after Alt was let go
  HeldHotKeys[code] = 1;
  if (key.repeat || Window == nullptr) return true;
  if (hot == HotKeyWindowToggle) {
    if (Windowed) {
      EnterFullScreen();
    } else {
      EnterWindow();
    }
    Show(PlatformScreen());
  }
  if (hot == HotKeyScreenshot) TakeScreenshot();
  return true;
}

void Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint8_t key = VirtualKeyOf(event.key.keysym.scancode);
      if (KeepHotKey(event.key, key)) break;
      if (key != 0) PlatformPostKey(key, event.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      PostMouse(WM_MOUSEMOVE, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) PostMouse(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, event.button.x, event.button.y);
      if (event.button.button == SDL_BUTTON_RIGHT) PostMouse(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, event.button.x, event.button.y);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) PlatformPostInput(WM_CLOSE, 0, 0);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Show(PlatformScreen());
      }
      break;
    case SDL_QUIT:
      // The desktop's close command (or an interrupt signal) closes the window.
      PlatformPostInput(WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

HRESULT BackendDisplayStep(DisplayStep step) {
  switch (step) {
    case StepCreate:
      return VideoStarted || OpenVideo() ? DD_OK : DDERR_NODIRECTDRAWHW;
    case StepDisplayMode:
      if (Window != nullptr) return DD_OK;
      if (OpenScreen()) return DD_OK;
      CloseScreen();
      return DDERR_INVALIDMODE;
    default:
      return DD_OK;
  }
}

// The video subsystem stays up until the process ends: shutting it down
// unloads the GL driver, which leaves its allocations without an owner.
void BackendCloseDisplay() { CloseScreen(); }

int BackendSurfacePitch() { return kFrameWidth; }

void BackendShowFrame(const ScreenView& screen) { Show(screen); }

void BackendPaletteChanged(const ScreenView& screen) { Show(screen); }

void BackendPollInput(int wait) {
  if (!VideoStarted) return;
  SDL_Event event;
  if (wait) {
    if (SDL_WaitEvent(&event)) Translate(event);
  }
  while (SDL_PollEvent(&event)) Translate(event);
}

uint32_t BackendMilliseconds() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}
