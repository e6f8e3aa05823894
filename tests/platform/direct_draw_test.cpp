// direct_draw_test.cpp: the headless display: mode, surface pitch, locks, palettes as shown, failures, the fitted view.
#include <gtest/gtest.h>

#include <cstring>

#include "common/platform.h"
#include "headless/headless.h"

namespace {

// A window procedure that only passes messages to default handling.
LRESULT CALLBACK QuietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// SetUp resets the headless display. Tests that loop call SetUp again so each pass starts fresh.
class Display : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessReset(); }

  // Creates a zero-size popup window, which serves only as the owner the cooperative level needs.
  // The registration result is not checked.
  HWND MakeWindow() {
    WNDCLASSEXA c;
    std::memset(&c, 0, sizeof c);
    c.cbSize = sizeof c;
    c.lpfnWndProc = QuietProc;
    c.lpszClassName = "Display";
    RegisterClassExA(&c);
    return CreateWindowExA(0, "Display", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }

  // Display object, exclusive level, mode and primary surface.
  void Open() {
    // The calls keep the order that works: the exclusive level is set before the display mode,
    // since the first test shows the mode is refused until then. An ASSERT failure returns from
    // Open early.
    HWND w = MakeWindow();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 8), DD_OK);
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
  }

  // The entries are copied into a local 256-entry array before being passed to CreatePalette.
  // EXPECT rather than ASSERT lets the test continue; p stays null if creation fails.
  IDirectDrawPalette* MakePalette(DWORD caps, const PALETTEENTRY* entries) {
    PALETTEENTRY copy[256];
    std::memcpy(copy, entries, sizeof copy);
    IDirectDrawPalette* p = nullptr;
    EXPECT_EQ(dd->CreatePalette(caps, copy, &p, nullptr), DD_OK);
    return p;
  }

  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* surface = nullptr;
};

TEST_F(Display, ExclusiveLevelNeedsAWindowAndOnlyTheGameModeExists) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  // 19 is passed as raw flags, and the display state reports the same value back later.
  EXPECT_NE(dd->SetCooperativeLevel(nullptr, 19), DD_OK) << "no window to own the screen";
  EXPECT_NE(dd->SetDisplayMode(640, 480, 8), DD_OK) << "not exclusive yet";
  EXPECT_EQ(dd->SetCooperativeLevel(MakeWindow(), 19), DD_OK);
  EXPECT_NE(dd->SetDisplayMode(800, 600, 8), DD_OK);
  EXPECT_NE(dd->SetDisplayMode(640, 480, 16), DD_OK);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8), DD_OK);
  const HeadlessDisplayState s = HeadlessDisplay();
  EXPECT_EQ(s.cooperativeFlags, 19u);
  // Width, height and depth are packed into one number, 640 * 10000 + 480 * 10 + 8 = 6404808, so
  // any mismatch shows in a single check.
  EXPECT_EQ(s.width * 10000 + s.height * 10 + s.bitsPerPixel, 640 * 10000 + 480 * 10 + 8);
}

// The first call to fail is the injected step, with the injected result.
TEST_F(Display, InjectedFailuresReachTheirStep) {
  const HRESULT kFailure = DDERR_GENERIC;
  // For each step, the failure is injected, and then the usual start-up sequence runs. The first
  // call that fails must be that step and return the injected result.
  for (int step = 0; step < kHeadlessStepCount; ++step) {
    SetUp();
    HeadlessFail(static_cast<HeadlessStep>(step), kFailure);
    HWND w = MakeWindow();
    int firstFailure = -1;
    HRESULT firstResult = DD_OK;
    // Records only the first failing call. Later calls can still fail as a consequence, but they
    // are not recorded.
    auto ok = [&](int call, HRESULT r) {
      if (r != DD_OK && firstFailure < 0) {
        firstFailure = call;
        firstResult = r;
      }
      return r == DD_OK;
    };
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    PALETTEENTRY entries[256] = {};
    IDirectDrawPalette* palette = nullptr;
    // The && chain stops at the first failed call, so a failure in creation or setup skips
    // everything after it.
    if (ok(HeadlessStepCreate, DirectDrawCreate(nullptr, &dd, nullptr)) &&
        ok(HeadlessStepCooperativeLevel, dd->SetCooperativeLevel(w, 19)) &&
        ok(HeadlessStepDisplayMode, dd->SetDisplayMode(640, 480, 8)) &&
        ok(HeadlessStepCreateSurface, dd->CreateSurface(&desc, &surface, nullptr))) {
      DDSURFACEDESC lock;
      std::memset(&lock, 0, sizeof lock);
      lock.dwSize = sizeof lock;
      // Unlock runs only after a successful Lock. A failed lock does not stop the palette steps.
      if (ok(HeadlessStepLock, surface->Lock(nullptr, &lock, 0, nullptr))) surface->Unlock(nullptr);
      if (ok(HeadlessStepCreatePalette, dd->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr))) {
        ok(HeadlessStepSetPalette, surface->SetPalette(palette));
      }
    }
    EXPECT_EQ(firstFailure, step);
    EXPECT_EQ(firstResult, kFailure) << step;
  }
}

TEST_F(Display, LockGivesTheSurfaceAtItsPitch) {
  // 1024 is wider than the 640-pixel frame, which checks that the surface is addressed by pitch.
  for (int pitch : {640, 1024}) {
    SetUp();
    HeadlessSetPitch(pitch);
    Open();
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    EXPECT_EQ(desc.lPitch, pitch);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    ASSERT_NE(desc.lpSurface, nullptr);
    // Locking again while the surface is locked is refused as busy.
    EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACEBUSY);
    // Pixel (3, 2) of the screen is byte 2 * pitch + 3 of the surface.
    static_cast<uint8_t*>(desc.lpSurface)[2 * pitch + 3] = 77;
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
    // HeadlessReadScreen packs rows at 640 bytes whatever the pitch, so the byte written at 2 *
    // pitch + 3 reads back at 2 * 640 + 3.
    static uint8_t pixels[640 * 480];
    uint8_t rgb[256][3];
    ASSERT_EQ(HeadlessReadScreen(pixels, rgb), 1);
    EXPECT_EQ(pixels[2 * 640 + 3], 77);
  }
}

TEST_F(Display, LockRefusesAWrongDescription) {
  Open();
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  // 100 does not match the structure's size, so the lock must be refused, as must a null
  // description.
  desc.dwSize = 100;
  EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(surface->Lock(nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS);
}

// Entries 0 and 255 are the display's own unless the palette may set all 256.
TEST_F(Display, ShownPaletteHoldsBlackAndWhite) {
  PALETTEENTRY red[256];
  for (PALETTEENTRY& e : red) e = PALETTEENTRY{200, 10, 20, 0};
  struct Case {
    DWORD caps;
    uint8_t first[3];
    uint8_t last[3];
  };
  // Every entry is the same red. With plain DDPCAPS_8BIT, entries 0 and 255 must show as black and
  // white; with DDPCAPS_ALLOW256, they show as red. Entry 128 is red in both cases.
  const Case cases[] = {
      {DDPCAPS_8BIT, {0, 0, 0}, {255, 255, 255}},
      {DDPCAPS_8BIT | DDPCAPS_ALLOW256, {200, 10, 20}, {200, 10, 20}},
  };
  for (const Case& c : cases) {
    SetUp();
    Open();
    IDirectDrawPalette* p = MakePalette(c.caps, red);
    ASSERT_EQ(surface->SetPalette(p), DD_OK);
    static uint8_t pixels[640 * 480];
    uint8_t rgb[256][3];
    ASSERT_EQ(HeadlessReadScreen(pixels, rgb), 1);
    EXPECT_EQ(0, std::memcmp(rgb[0], c.first, 3)) << c.caps;
    EXPECT_EQ(0, std::memcmp(rgb[255], c.last, 3)) << c.caps;
    EXPECT_EQ(rgb[128][0], 200);
    EXPECT_EQ(rgb[128][2], 20);
  }
}

TEST_F(Display, SurfaceHoldsItsPaletteAndItsDisplay) {
  Open();
  PALETTEENTRY entries[256] = {};
  IDirectDrawPalette* first = MakePalette(DDPCAPS_8BIT, entries);
  ASSERT_EQ(surface->SetPalette(first), DD_OK);
  // After SetPalette, the surface holds its own reference, so releasing the caller's reference
  // leaves the count at 1.
  EXPECT_EQ(first->Release(), 1u) << "the surface keeps its own reference";
  IDirectDrawPalette* second = MakePalette(DDPCAPS_8BIT, entries);
  ASSERT_EQ(surface->SetPalette(second), DD_OK);
  second->Release();
  // Setting the second palette releases the first. Once the caller drops its reference to the
  // second, only the one the surface holds is left.
  EXPECT_EQ(HeadlessDisplay().palettesAlive, 1) << "the replaced palette is gone";
  // The surface holds a reference to the display. Releasing the surface drops the last references
  // to the surface, the palette and the display, so nothing is left alive.
  EXPECT_EQ(dd->Release(), 1u) << "the surface keeps the display";
  EXPECT_EQ(surface->Release(), 0u);
  const HeadlessDisplayState s = HeadlessDisplay();
  EXPECT_EQ(s.objectAlive + s.surfaceAlive + s.palettesAlive, 0);
}

TEST_F(Display, PresentHookSeesEveryUnlock) {
  struct Capture {
    int calls = 0;
    uint32_t lastNumber = 0;
    uint8_t pixel = 0;
    uint8_t white = 0;
  } capture;
  HeadlessSetPitch(1024);
  Open();
  HeadlessSetPresentHook(
      [](const HeadlessFrame& f, void* user) {
        Capture* c = static_cast<Capture*>(user);
        ++c->calls;
        c->lastNumber = f.number;
        c->pixel = f.pixels[479 * 640 + 639];
        c->white = f.palette[255][1];
      },
      &capture);
  for (uint8_t value : {9, 10}) {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[479 * desc.lPitch + 639] = value;
    surface->Unlock(nullptr);
  }
  EXPECT_EQ(capture.calls, 2);
  EXPECT_EQ(capture.lastNumber, 2u);
  EXPECT_EQ(capture.pixel, 10);
  // No palette was set, so the hook sees entry 255 with green at 255.
  EXPECT_EQ(capture.white, 255);
  EXPECT_EQ(HeadlessLastFrame()->number, 2u);
}

// Whole-number scales, centred; 4:3 kept below 640 x 480 as well.
TEST(FitFrame, LargestWholeScaleCentred) {
  struct Case {
    int w, h;
    ViewRect fit;
  };
  // Whole-number scales, centred. 1920 x 1080 fits scale 2: 1280 x 960 at (320, 60). 1279 x 959
  // only fits scale 1, and its offsets 319.5 and 239.5 are truncated. Below 640 x 480, 4:3 is
  // kept: 320 x 480 gets 320 x 240 at y = 120. A zero width gives an empty view.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1920, 1080, {320, 60, 1280, 960}}, {1280, 1024, {0, 32, 1280, 960}},
      {2560, 1440, {320, 0, 1920, 1440}}, {1279, 959, {319, 239, 640, 480}}, {320, 480, {0, 120, 320, 240}},
      {800, 300, {200, 0, 400, 300}},     {0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ViewRect r = FitFrame(c.w, c.h);
    EXPECT_EQ(r.x, c.fit.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.fit.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.fit.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.fit.h) << c.w << "x" << c.h;
  }
}

}  // namespace
