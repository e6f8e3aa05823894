// session_test.cpp: whole sessions on the headless platform: ESC, F1/F2, the rate window, a closed window, the last frame.
#include <fstream>
#include <functional>
#include <vector>

#include "game/resources.h"
#include "core/extraction.h"
#include "core/shell_fixture.h"

namespace {

// What each frame's end saw, and what the test does there.
struct FrameRecord {
  int showProfile;
  int shownRate;
  int framesCounted;
  uint8_t listCorner;  // BackBuffer at (20, 100), the first list box's corner
};
std::vector<FrameRecord> Frames;
std::function<void(unsigned)> AtFrameEnd;

void RecordFrame(unsigned frame) {
  Frames.push_back(FrameRecord{FrameLoop.showProfile, FrameLoop.shownRate, FrameLoop.framesCounted,
                               BackBuffer[100 * 640 + 20]});
  EXPECT_EQ(frame, Frames.size());
  if (AtFrameEnd) AtFrameEnd(frame);
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    Frames.clear();
    AtFrameEnd = nullptr;
    FrameEndHook = RecordFrame;
  }
  void TearDown() override {
    FrameEndHook = nullptr;
    AtFrameEnd = nullptr;
  }
  int Run() {
    static char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  }
  static void EscAt(unsigned frame) {
    AtFrameEnd = [frame](unsigned f) {
      if (f + 1 == frame) HeadlessKeyDown(VK_ESCAPE);
    };
  }
  InTempDir dir_;
};

int CountLines(const char* path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST_F(SessionTest, EscHeldFromTheStartRunsExactlyOneFrame) {
  ASSERT_FALSE(dir_.path().empty());
  HeadlessKeyDown(VK_ESCAPE);
  HeadlessStoreFrames(1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames.size(), 1u);
  EXPECT_EQ(Profiler.frameCount, 1u);
  EXPECT_EQ(CountLines("profile.txt"), 12);
  EXPECT_STREQ(ArchivePath, "gamedata.dat");
  EXPECT_STREQ(PasswordBase, kPasswordBaseText);
  // The last frame shown is all black: index 0 everywhere, shown as black.
  const HeadlessFrame* last = HeadlessLastFrame();
  ASSERT_NE(last, nullptr);
  int lit = 0;
  for (int i = 0; i < 640 * 480; ++i) lit += last->pixels[i] != 0;
  EXPECT_EQ(lit, 0);
  EXPECT_EQ(last->palette[0][0] + last->palette[0][1] + last->palette[0][2], 0);
  // Start-up unlock, one frame, the black frame.
  EXPECT_EQ(HeadlessUnlockCount(), 3u);
}

TEST_F(SessionTest, EscDuringAFrameEndsTheLoopAfterThatFrame) {
  HeadlessQuit();  // a quit message does not end the scene
  EscAt(4);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames.size(), 4u);
  EXPECT_EQ(Profiler.frameCount, 4u);
}

// F2 is tested after F1, so both down hide the list; it is drawn from the
// second frame on, once a frame has finished.
TEST_F(SessionTest, F1AndF2ShowAndHideTheList) {
  struct Case {
    std::vector<int> keys;  // held from the start
    int show;
    uint8_t cornerFrame2;
  };
  const Case cases[] = {
      {{}, 1, 1},
      {{VK_F1}, 1, 1},
      {{VK_F2}, 0, 0},
      {{VK_F1, VK_F2}, 0, 0},
      {{VK_F2, VK_F1}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int key : c.keys) HeadlessKeyDown(key);
    EscAt(2);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(Frames.size(), 2u);
    EXPECT_EQ(Frames[0].showProfile, c.show);
    EXPECT_EQ(Frames[0].listCorner, 0) << "no frame had finished during the first";
    EXPECT_EQ(Frames[1].listCorner, c.cornerFrame2);
  }
}

// With the clock 100 ms further each frame, the readings of frames 1, 2, ...
// are start, start + 100, ...: frame 11 reads exactly 1000 ms after the
// window opened (still open), frame 12 closes it with 12 frames counted.
TEST_F(SessionTest, RateWindowOpenForExactly1000MsAndWrapSafe) {
  for (uint32_t start : {0u, 0xFFFFFE00u, 0xFFFFFFFFu}) {
    SetUp();
    HeadlessSetTime(start);
    AtFrameEnd = [](unsigned f) {
      HeadlessAdvanceTime(100);
      if (f == 13) HeadlessKeyDown(VK_ESCAPE);
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(Frames.size(), 14u) << start;
    for (int f = 0; f < 11; ++f) EXPECT_EQ(Frames[f].shownRate, 100) << start << " frame " << f + 1;
    EXPECT_EQ(Frames[10].framesCounted, 11) << start;
    EXPECT_EQ(Frames[11].shownRate, 12) << start;
    EXPECT_EQ(Frames[11].framesCounted, 0) << start;
    EXPECT_EQ(Frames[13].shownRate, 12) << start;
    EXPECT_EQ(Frames[13].framesCounted, 2) << start;
  }
}

TEST_F(SessionTest, ClosedWindowEndsTheSceneNormally) {
  AtFrameEnd = [](unsigned f) {
    if (f == 2) HeadlessClose();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames.size(), 3u) << "the frame whose pump saw the close runs to its end";
  EXPECT_EQ(WindowDestroyed, 1);
  EXPECT_EQ(HeadlessDisplay().objectAlive, 0);
  EXPECT_EQ(CountLines("profile.txt"), 12);
}

TEST_F(SessionTest, EveryFrameIsPresentedOnce) {
  EscAt(5);
  HeadlessSetPitch(1024);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(HeadlessUnlockCount(), 1u + 5u + 1u);
}

}  // namespace
