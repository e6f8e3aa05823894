// display_test.cpp: opening the display and its failures, the palette as shown, Present at any pitch, release.
#include "core/shell_fixture.h"

namespace {

// The palette as the session started, before any test changed it.
uint8_t StartPalette[256][3];
// Palette is copied during static initialisation; the comma expression yields true so the copy can
// sit in a const initialiser.
const bool kPaletteKept = (std::memcpy(StartPalette, Palette, sizeof StartPalette), true);

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell is reset first, then the start palette is restored. Tests that loop call SetUp
    // again to clear injected failures between cases.
    ResetShellState();
    std::memcpy(Palette, StartPalette, sizeof Palette);
  }
  void TearDown() override { std::memcpy(Palette, StartPalette, sizeof Palette); }

  // The surface as a lock shows it: pitch and bytes.
  int SurfaceBytes(std::string& bytes) {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // Returns 0 if the lock fails, otherwise the pitch. Callers compare that pitch with the one
    // they expect.
    if (DisplayDevice.primary->Lock(nullptr, &desc, 0, nullptr) != DD_OK) return 0;
    // This copies whole surface rows, padding past column 640 included.
    bytes.assign(static_cast<const char*>(desc.lpSurface), static_cast<size_t>(desc.lPitch) * 480);
    DisplayDevice.primary->Unlock(nullptr);
    return desc.lPitch;
  }
};

TEST_F(DisplayTest, BuiltInPaletteStartsWithTheTextModeColours) {
  struct Entry {
    int index;
    uint8_t rgb[3];
  };
  // The entries are 6-bit DAC values in 0..63; for example, 15 and 16 are both full white (63, 63,
  // 63).
  const Entry entries[] = {{0, {0, 0, 0}},      {1, {0, 0, 42}},   {6, {42, 21, 0}},    {15, {63, 63, 63}},
                           {16, {63, 63, 63}},  {31, {0, 0, 0}},   {32, {56, 63, 63}},  {47, {0, 13, 55}},
                           {48, {49, 60, 25}},  {63, {0, 14, 0}},  {176, {59, 0, 0}},   {183, {26, 0, 0}},
                           {240, {0, 0, 0}},    {254, {8, 8, 8}},  {255, {60, 60, 60}}};
  for (const Entry& e : entries) EXPECT_EQ(0, std::memcmp(StartPalette[e.index], e.rgb, 3)) << e.index;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_LE(StartPalette[i][c], 63) << i;
  }
}

TEST_F(DisplayTest, OpensExclusive640x480x8) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  ASSERT_EQ(InitDisplay(), 0);
  const HeadlessDisplayState s = HeadlessDisplay();
  EXPECT_EQ(s.cooperativeFlags, 19u);
  EXPECT_EQ(s.cooperativeWindow, MainWindow);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.bitsPerPixel, 8);
  EXPECT_EQ(s.surfaceLocked, 0) << "the start-up lock is undone";
  EXPECT_NE(DisplayDevice.surface, nullptr);
  EXPECT_EQ(DisplayDevice.desc.dwSize, sizeof(DDSURFACEDESC));
  // Row y starts at y * 640, so row 479 starts at 306560.
  EXPECT_EQ(RowOffsetTable[0], 0);
  EXPECT_EQ(RowOffsetTable[1], 640);
  EXPECT_EQ(RowOffsetTable[479], 479 * 640);
}

// Each failing step and what OpenDisplay and InitDisplay make of it.
TEST_F(DisplayTest, FailingStepsAndTheirFoldedResults) {
  struct Case {
    HeadlessStep step;
    int open;  // OpenDisplay's result, -1 where InitDisplay is called instead
    int init;
  };
  // Create fails with 1 and the cooperative level with 2. The display mode and the surface both
  // fail with 3. A lock failure still lets OpenDisplay return 0. InitDisplay folds every one of
  // them into 1.
  const Case cases[] = {
      {HeadlessStepCreate, 1, 1},
      {HeadlessStepCooperativeLevel, 2, 1},
      {HeadlessStepDisplayMode, 3, 1},
      {HeadlessStepCreateSurface, 3, 1},
      {HeadlessStepLock, 0, 1},
  };
  for (const Case& c : cases) {
    // Each injected failure is run once through OpenDisplay and once through InitDisplay.
    for (int viaInit = 0; viaInit < 2; ++viaInit) {
      SetUp();
      ASSERT_NE(MakeShellWindow(), nullptr);
      HeadlessFail(c.step, DDERR_GENERIC);
      if (viaInit) {
        EXPECT_EQ(InitDisplay(), c.init) << c.step;
      } else {
        EXPECT_EQ(OpenDisplay(), c.open) << c.step;
      }
    }
  }
}

TEST_F(DisplayTest, NoWindowMeansNoExclusiveControl) {
  // With no window made, MainWindow is null, and OpenDisplay reports 2, the same as a
  // cooperative-level failure.
  EXPECT_EQ(OpenDisplay(), 2);
}

// The entry leaves with status 0 and prints nothing when the display fails.
TEST_F(DisplayTest, EntryExitsQuietlyWithoutADisplay) {
  for (HeadlessStep step : {HeadlessStepCreate, HeadlessStepCooperativeLevel, HeadlessStepLock}) {
    SetUp();
    HeadlessFail(step, DDERR_GENERIC);
    // WinMain takes a non-const char pointer, hence a writable static array.
    static char commandLine[] = "";
    // The death-test child must exit with status 0, and its stderr must match "^$", that is be
    // empty.
    EXPECT_EXIT(WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT), ::testing::ExitedWithCode(0), "^$")
        << step;
  }
}

TEST_F(DisplayTest, ApplyPaletteShiftsAndLeavesBlackAndWhiteToTheDisplay) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  ASSERT_EQ(InitDisplay(), 0);
  // Each row is {index, r, g, b} in 6-bit units.
  const uint8_t set[][4] = {{0, 63, 0, 0}, {1, 63, 1, 0}, {100, 10, 20, 30}, {254, 0, 63, 63}, {255, 0, 0, 0}};
  for (const auto& s : set) std::memcpy(Palette[s[0]], s + 1, 3);
  ASSERT_EQ(ApplyPalette(), 0);
  static uint8_t pixels[640 * 480];
  uint8_t shown[256][3];
  ASSERT_EQ(HeadlessReadScreen(pixels, shown), 1);
  struct Expect {
    int index;
    uint8_t rgb[3];
  };
  const Expect expected[] = {
      {0, {0, 0, 0}}, {1, {252, 4, 0}}, {100, {40, 80, 120}}, {254, {0, 252, 252}}, {255, {255, 255, 255}}};
  for (const Expect& e : expected) EXPECT_EQ(0, std::memcmp(shown[e.index], e.rgb, 3)) << e.index;
  EXPECT_EQ(HeadlessDisplay().attachedPaletteCaps, DDPCAPS_8BIT) << "without the all-256 capability";
  EXPECT_EQ(HeadlessDisplay().palettesAlive, 1) << "only the attached palette lives on";
}

TEST_F(DisplayTest, ApplyPaletteFailuresKeepTheOldPalette) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  // Before InitDisplay there is no display, so ApplyPalette reports 1.
  EXPECT_EQ(ApplyPalette(), 1) << "no display yet";
  ASSERT_EQ(InitDisplay(), 0);
  Palette[7][0] = 10;
  ASSERT_EQ(ApplyPalette(), 0);
  // For each failing step entry 7 is changed to 20 and the apply fails. The screen must still show
  // 40, which is 10 shifted left by two, from the last apply that succeeded.
  for (HeadlessStep step : {HeadlessStepCreatePalette, HeadlessStepSetPalette}) {
    HeadlessFail(step, DDERR_GENERIC);
    Palette[7][0] = 20;
    EXPECT_EQ(ApplyPalette(), 1) << step;
    HeadlessFail(step, DD_OK);
    static uint8_t pixels[640 * 480];
    uint8_t shown[256][3];
    ASSERT_EQ(HeadlessReadScreen(pixels, shown), 1);
    EXPECT_EQ(shown[7][0], 40) << step;
  }
}

// Every row lands at the start of its surface row; the rest of a wider
// surface row is left alone.
TEST_F(DisplayTest, PresentCopiesRowsAtThePitch) {
  for (int pitch : {640, 1024}) {
    SetUp();
    // The pitch has to be set before InitDisplay creates the surface.
    HeadlessSetPitch(pitch);
    ASSERT_NE(MakeShellWindow(), nullptr);
    ASSERT_EQ(InitDisplay(), 0);
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    ASSERT_EQ(DisplayDevice.primary->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    // 0xEE marks every byte, so any write past column 640 is counted in touched.
    std::memset(desc.lpSurface, 0xEE, static_cast<size_t>(desc.lPitch) * 480);
    DisplayDevice.primary->Unlock(nullptr);
    for (int y = 0; y < 480; ++y) {
      // x * 7 + y * 13 wraps modulo 256 in the cast.
      for (int x = 0; x < 640; ++x) BackBuffer[y * 640 + x] = static_cast<uint8_t>(x * 7 + y * 13);
    }
    Present();
    std::string bytes;
    ASSERT_EQ(SurfaceBytes(bytes), pitch);
    int wrong = 0;
    int touched = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const uint8_t got = static_cast<uint8_t>(bytes[static_cast<size_t>(y) * pitch + x]);
        if (x < 640 && got != static_cast<uint8_t>(x * 7 + y * 13)) ++wrong;
        if (x >= 640 && got != 0xEE) ++touched;
      }
    }
    EXPECT_EQ(wrong, 0) << pitch;
    EXPECT_EQ(touched, 0) << pitch;
    EXPECT_EQ(HeadlessDisplay().surfaceLocked, 0);
  }
}

TEST_F(DisplayTest, PresentSkipsAFrameWhoseLockFails) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  ASSERT_EQ(InitDisplay(), 0);
  // An unchanged unlock count shows Present did not unlock after its lock failed.
  const uint32_t unlocks = HeadlessUnlockCount();
  std::memset(BackBuffer, 5, sizeof BackBuffer);
  HeadlessFail(HeadlessStepLock, DDERR_GENERIC);
  Present();
  EXPECT_EQ(HeadlessUnlockCount(), unlocks);
  HeadlessFail(HeadlessStepLock, DD_OK);
  std::string bytes;
  ASSERT_EQ(SurfaceBytes(bytes), 640);
  // The surface still holds 0 at its first byte, where the back buffer holds 5.
  EXPECT_EQ(bytes[0], 0) << "nothing reached the screen";
  Present();
  ASSERT_EQ(SurfaceBytes(bytes), 640);
  EXPECT_EQ(bytes[0], 5);
}

TEST_F(DisplayTest, ReleaseBeforeOpeningDoesNothingAndReleaseClosesAll) {
  // Before any open, ReleaseDisplay must tolerate the null device left by ResetShellState.
  ReleaseDisplay();
  EXPECT_EQ(DisplayDevice.directDraw, nullptr);
  ASSERT_NE(MakeShellWindow(), nullptr);
  ASSERT_EQ(InitDisplay(), 0);
  ASSERT_EQ(ApplyPalette(), 0);
  ReleaseDisplay();
  const HeadlessDisplayState s = HeadlessDisplay();
  // The object, the surface and every palette are gone.
  EXPECT_EQ(s.objectAlive + s.surfaceAlive + s.palettesAlive, 0);
  EXPECT_EQ(DisplayDevice.primary, nullptr);
  Present();  // a released display takes no frames
  // After release ApplyPalette reports 1 and a second ReleaseDisplay must again do nothing.
  EXPECT_EQ(ApplyPalette(), 1);
  ReleaseDisplay();
}

}  // namespace
