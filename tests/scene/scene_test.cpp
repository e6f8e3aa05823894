// scene_test.cpp: the whole session from WinMain on the headless platform with a generated archive: walking, walls, camera, foreground, windows, ESC.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/writer/writer.h"
#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "headless/headless.h"
#include "game/session.h"
#include "text/text.h"
#include "world/hero.h"
#include "world/world_fixture.h"

using namespace worldfix;

namespace {

// Fixture geometry, in map pixels. The wall stands in the hero's way to the
// right; the foreground patch covers part of the hero from the first frame.
struct MapRect {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
constexpr MapRect kWall = {400, 350, 409, 449};
constexpr MapRect kPatch = {330, 250, 380, 400};
constexpr int kHeroW = 48, kHeroH = 108;
constexpr uint8_t kHeroColour = 180;  // frames 0..11 are 180..191
constexpr uint8_t kSnowColour = 230;

uint8_t MapPixel(int x, int y) { return static_cast<uint8_t>(32 + (x / 40 + y / 40) % 16); }

std::vector<uint8_t> MakePcx() {
  std::vector<uint8_t> out(128, 0);
  for (int y = 0; y < kMapSize; ++y) {
    for (int x = 0; x < kMapSize;) {
      const uint8_t v = MapPixel(x, y);
      int run = 1;
      while (x + run < kMapSize && run < 63 && MapPixel(x + run, y) == v) ++run;
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  for (int i = 0; i < 256; ++i) {  // 8-bit components; the loader keeps the top six bits
    out.push_back(static_cast<uint8_t>(i * 4));
    out.push_back(static_cast<uint8_t>(255 - i));
    out.push_back(static_cast<uint8_t>(i * 7));
  }
  return out;
}

std::vector<uint8_t> MakeMask(const MapRect& r) {
  std::vector<uint8_t> mask(kMaskBytes, 0);
  SetMaskRect(mask.data(), r.x1, r.y1, r.x2, r.y2);
  return mask;
}

std::vector<FrameSpec> Frames(int count, int w, int h, int firstColour) {
  std::vector<FrameSpec> frames;
  for (int i = 0; i < count; ++i) frames.push_back({w, h, static_cast<uint8_t>(firstColour + i)});
  return frames;
}

// Snow frames with key-0 corners, so the colour key is exercised.
std::vector<uint8_t> MakeSnowFile() {
  std::vector<uint8_t> file = MakeSpriteFile(Frames(7, 3, 3, 0));
  for (int f = 0; f < 7; ++f) {
    uint8_t* px = file.data() + 32 + f * (8 + 9) + 8;
    const uint8_t plus[9] = {0, kSnowColour, 0, kSnowColour, kSnowColour, kSnowColour, 0, kSnowColour, 0};
    std::memcpy(px, plus, 9);
  }
  return file;
}

std::vector<WriterMember> FixtureMembers() {
  std::vector<uint8_t> english(kEnglishFontSize, 0xFF);
  std::memset(english.data() + 16 * ' ', 0, 16);  // space stays blank
  std::vector<uint8_t> ptable(kPTableSize);
  for (size_t i = 0; i < ptable.size(); ++i) ptable[i] = static_cast<uint8_t>(i);
  return {
      {"ptable.dat", ptable},
      {"hangul.fnt", std::vector<uint8_t>(kHangulFontSize, 0)},
      {"english.fnt", english},
      {"char.sm", MakeSpriteFile(Frames(12, kHeroW, kHeroH, kHeroColour))},
      {"snow.sm", MakeSnowFile()},
      {"statu.sm", MakeSpriteFile(Frames(1, 200, 70, 20))},
      {"item.sm", MakeSpriteFile(Frames(1, 4, 4, 21))},
      {"saybox.sm", MakeSpriteFile(Frames(1, 620, 120, 22))},
      {"face.sm", MakeSpriteFile(Frames(1, 60, 60, 23))},
      {"nextsay.sm", MakeSpriteFile(Frames(6, 8, 8, 24))},
      {"lface.sm", MakeSpriteFile(Frames(1, 40, 40, 30))},
      {"falling.pcx", MakePcx()},
      {"falling.chk", MakeMask(kWall)},
      {"falling.rdr", MakeMask(kPatch)},
  };
}

// What the test needs of one presented frame, measured in the child process.
struct FrameRecord {
  uint32_t number;  // presented frame, 1 = first frame of the loop
  uint64_t hash;
  int32_t heroX, heroY, facing, step, scrollX, scrollY;
  int32_t patchMismatch;  // patch pixels on screen that are not the map picture
  int32_t patchOnScreen;
  int32_t heroVisible, heroInPatch;
  int32_t snowVisible, snowInPatch;
  int32_t nonBlack;
  uint8_t probe[8];
};

// Screen probes: status bar start and end and the picture beside it, the say
// box's outer corner, the frame counter's first pixel, the marker, the
// illustration, the profile list's first box.
const int kProbes[8][2] = {{91, 30}, {187, 30}, {188, 30}, {9, 353}, {0, 460}, {596, 439}, {388, 123}, {20, 100}};

struct ScriptKey {
  uint32_t frame;
  int key;
  int down;
};

struct ChildState {
  std::vector<ScriptKey> keys;
  uint32_t escFrame;
  std::vector<FrameRecord> records;
} Child;

void PostKeys(uint32_t frame) {
  for (const ScriptKey& k : Child.keys) {
    if (k.frame != frame) continue;
    if (k.down) {
      HeadlessKeyDown(k.key);
    } else {
      HeadlessKeyUp(k.key);
    }
  }
  if (frame == Child.escFrame) HeadlessKeyDown(0x1B);
}

void Measure(const HeadlessFrame& frame) {
  FrameRecord r;
  std::memset(&r, 0, sizeof r);
  r.number = frame.number - 1;
  r.hash = HeadlessFrameHash(frame);
  r.heroX = Hero.x;
  r.heroY = Hero.y;
  r.facing = Hero.facing;
  r.step = Hero.stepCounter;
  r.scrollX = GameMap.scrollX;
  r.scrollY = GameMap.scrollY;
  for (int vy = 0; vy < kScreenHeight; ++vy) {
    for (int vx = 0; vx < kScreenWidth; ++vx) {
      const uint8_t p = frame.pixels[vy * kScreenWidth + vx];
      const bool inPatch = kPatch.Contains(vx + r.scrollX, vy + r.scrollY);
      const bool hero = p >= kHeroColour && p < kHeroColour + 12;
      r.nonBlack += p != 0;
      r.heroVisible += hero;
      r.snowVisible += p == kSnowColour;
      if (!inPatch) continue;
      r.patchOnScreen++;
      r.heroInPatch += hero;
      r.snowInPatch += p == kSnowColour;
      r.patchMismatch += p != MapPixel(vx + r.scrollX, vy + r.scrollY);
    }
  }
  for (int i = 0; i < 8; ++i) r.probe[i] = frame.pixels[kProbes[i][1] * kScreenWidth + kProbes[i][0]];
  Child.records.push_back(r);
}

void OnPresent(const HeadlessFrame& frame, void*) {
  if (frame.number <= 1) {
    PostKeys(1);  // the display's start-up lock comes before the first frame
    return;
  }
  Measure(frame);
}

void OnFrameEnd(unsigned frameNumber) {
  HeadlessAdvanceTime(16);
  PostKeys(frameNumber + 1);
}

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dirTemplate[] = "/tmp/kv-scene-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    Dir = dirTemplate;
    char password[11];
    DerivePasswordText(password);
    WriterOptions options;
    options.password = password;
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildArchive(FixtureMembers(), options, archive, error), 1) << error;
    FILE* f = std::fopen((Dir + "/gamedata.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(archive.data(), 1, archive.size(), f), archive.size());
    std::fclose(f);
  }
  static void TearDownTestSuite() {
    for (const char* name : {"/gamedata.dat", "/profile.txt", "/records.bin"}) std::remove((Dir + name).c_str());
    rmdir(Dir.c_str());
  }

  // Runs the session from WinMain in a child process, so every run starts
  // from the program's own start-up state, and returns its frame records.
  static std::vector<FrameRecord> Run(const std::vector<ScriptKey>& keys, uint32_t escFrame) {
    const std::string recordsPath = Dir + "/records.bin";
    std::remove(recordsPath.c_str());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(3);
      Child.keys = keys;
      Child.escFrame = escFrame;
      HeadlessReset();
      HeadlessSetPresentHook(OnPresent, nullptr);
      FrameEndHook = OnFrameEnd;
      char commandLine[1] = {0};
      WinMain(nullptr, nullptr, commandLine, 1);
      FILE* f = std::fopen("records.bin", "wb");
      if (f == nullptr) _exit(4);
      const size_t n = Child.records.size();
      const bool ok = std::fwrite(Child.records.data(), sizeof(FrameRecord), n, f) == n;
      _exit(std::fclose(f) == 0 && ok ? 0 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    std::vector<FrameRecord> records;
    FILE* f = std::fopen(recordsPath.c_str(), "rb");
    if (f == nullptr) return records;
    FrameRecord r;
    while (std::fread(&r, sizeof r, 1, f) == 1) records.push_back(r);
    std::fclose(f);
    return records;
  }

  static std::string Dir;
};
std::string SceneTest::Dir;

constexpr int kRight = 0x27, kUp = 0x26, kF2 = 0x71;
constexpr uint32_t kReleaseFrame = 161;  // RIGHT held over frames 1..160
constexpr uint32_t kStopFrame = 166;     // then UP over frames 161..165
constexpr uint32_t kLastFrame = 170;     // then no key; ESC in frame 170

std::vector<ScriptKey> WalkScript() {
  return {{1, kF2, 1}, {1, kRight, 1}, {kReleaseFrame, kRight, 0}, {kReleaseFrame, kUp, 1}, {kStopFrame, kUp, 0}};
}

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

bool FootBoxTouches(const MapRect& r, int x, int y) {
  return x + 31 >= r.x1 && x + 21 <= r.x2 && y + 105 >= r.y1 && y + 81 <= r.y2;
}

TEST_F(SceneTest, HeroWalksSlidesAlongTheWallAndIsCoveredByTheForeground) {
  const std::vector<FrameRecord> run = Run(WalkScript(), kLastFrame);
  ASSERT_EQ(run.size(), kLastFrame + 1);  // every frame, then the black one

  bool slid = false, heroCovered = false, scrollClampedRight = false;
  int snowNearby = 0;
  for (uint32_t i = 0; i < kLastFrame; ++i) {
    const FrameRecord& r = run[i];
    SCOPED_TRACE(r.number);
    ASSERT_EQ(r.number, i + 1);
    // Free way first: three pixels per frame to the right.
    if (r.number <= 22) {
      EXPECT_EQ(r.heroX, 300 + 3 * static_cast<int>(r.number));
      EXPECT_EQ(r.heroY, 300);
    }
    // The feet never enter the wall; pushing into it slides the hero down.
    EXPECT_FALSE(FootBoxTouches(kWall, r.heroX, r.heroY));
    if (r.heroX == kWall.x1 - 32 && r.heroY > 300) slid = true;
    // Held RIGHT: facing Right and the walk counter running; then UP walks
    // three pixels up per frame from a fresh count; released: standing, facing kept.
    const FrameRecord& lastRight = run[kReleaseFrame - 2];
    if (r.number < kReleaseFrame) {
      EXPECT_EQ(r.facing, Right);
      EXPECT_EQ(r.step, static_cast<int>(r.number % 40));
    } else if (r.number < kStopFrame) {
      const int held = static_cast<int>(r.number - kReleaseFrame + 1);
      EXPECT_EQ(r.facing, Up);
      EXPECT_EQ(r.step, (lastRight.step + held) % 40);
      EXPECT_EQ(r.heroX, lastRight.heroX);
      EXPECT_EQ(r.heroY, lastRight.heroY - 3 * held);
    } else {
      EXPECT_EQ(r.facing, Up);
      EXPECT_EQ(r.step, 0);
      EXPECT_EQ(r.heroX, run[kStopFrame - 2].heroX);
      EXPECT_EQ(r.heroY, run[kStopFrame - 2].heroY);
    }
    // The camera keeps the hero's corner at (320, 240) within the map's edges.
    EXPECT_EQ(r.scrollX, Clamp(r.heroX - 320, 0, 360));
    EXPECT_EQ(r.scrollY, Clamp(r.heroY - 240, 0, 520));
    scrollClampedRight |= r.scrollX == 360 && r.heroX > 680;
    // Foreground pixels show the map picture over hero and snow.
    EXPECT_GT(r.patchOnScreen, 0);
    EXPECT_EQ(r.patchMismatch, 0);
    EXPECT_EQ(r.heroInPatch, 0);
    EXPECT_EQ(r.snowInPatch, 0);
    const bool overlaps = r.heroX + kHeroW - 1 >= kPatch.x1 && r.heroX <= kPatch.x2 &&
                          r.heroY + kHeroH - 1 >= kPatch.y1 && r.heroY <= kPatch.y2;
    heroCovered |= overlaps && r.heroVisible > 0;
    snowNearby += r.snowVisible;
    // Status bars, say box, frame counter, marker and illustration; the
    // profile list stays hidden after F2 in frame 1.
    EXPECT_EQ(r.probe[0], 95);
    EXPECT_EQ(r.probe[1], 95);
    EXPECT_EQ(r.probe[2], 20);
    EXPECT_EQ(r.probe[3], 250);
    EXPECT_EQ(r.probe[4], 15);
    const int marker[12] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(r.probe[5], 24 + marker[(r.number - 1) % 12]);
    EXPECT_EQ(r.probe[6], 30);
    EXPECT_NE(r.probe[7], 1);
  }
  EXPECT_TRUE(slid);
  EXPECT_GT(run[kReleaseFrame - 2].heroX, kWall.x2);  // rounded the wall's corner
  EXPECT_TRUE(scrollClampedRight);
  EXPECT_TRUE(heroCovered);
  EXPECT_GT(snowNearby, 0);
  // ESC: the last thing shown is an all-black frame.
  EXPECT_EQ(run.back().number, kLastFrame + 1);
  EXPECT_EQ(run.back().nonBlack, 0);
  EXPECT_GT(run[kLastFrame - 1].nonBlack, 0);
}

TEST_F(SceneTest, TwoRunsShowIdenticalFrames) {
  const std::vector<FrameRecord> a = Run(WalkScript(), 40);
  const std::vector<FrameRecord> b = Run(WalkScript(), 40);
  ASSERT_EQ(a.size(), 41u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].hash, b[i].hash) << "frame " << i + 1;
  // Consecutive frames differ (snow falls, hero walks), so equal hashes mean something.
  EXPECT_NE(a[0].hash, a[1].hash);
}

TEST_F(SceneTest, EscHeldFromTheStartRunsOneFrame) {
  const std::vector<FrameRecord> run = Run({}, 1);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_GT(run[0].nonBlack, 0);
  EXPECT_EQ(run[0].heroX, 300);
  EXPECT_EQ(run[0].scrollX, 0);
  EXPECT_EQ(run[0].scrollY, 60);
  EXPECT_NE(run[0].probe[7], 1);  // no profile list before a frame has finished
  EXPECT_EQ(run[1].nonBlack, 0);
}

}  // namespace
