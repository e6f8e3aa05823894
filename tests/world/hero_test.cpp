// hero_test.cpp: key rules, facing, walk cycle, foot box, wall slides, diagonals and camera of the hero.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/hero.h"
#include "world_fixture.h"

using namespace worldfix;

namespace {

// Key sets as DirectionBit sums: 1 Up, 2 Right, 4 Down, 8 Left.
constexpr int kU = 1, kR = 2, kD = 4, kL = 8;

// Releases every key first, so each call describes the whole held set. The four indices are the
// MoveKeys entries for Up, Right, Down and Left, as checked in the tables test at the end of this
// file.
void HoldKeys(int keys) {
  ReleaseAllKeys();
  if (keys & kU) KeyState[0x26] = 1;
  if (keys & kR) KeyState[0x27] = 1;
  if (keys & kD) KeyState[0x28] = 1;
  if (keys & kL) KeyState[0x25] = 1;
}

// Corners are handed to SetMaskRect. The cases below use equal corners for a single wall pixel and
// a zero-width span for a wall line.
struct Rect {
  int x1, y1, x2, y2;
};

// Clearing moveMask and stepCounter starts every case from a stopped walk, so a single update must
// leave stepCounter at exactly 1.
void PlaceHero(int x, int y, uint8_t facing) {
  Hero.x = x;
  Hero.y = y;
  Hero.facing = facing;
  Hero.moveMask = 0;
  Hero.stepCounter = 0;
}

class HeroTest : public ::testing::Test {
 protected:
  // Each test starts on a fully free map with no keys held and the camera at the origin. Movement
  // and scroll expectations rely on this.
  void SetUp() override {
    ClearMask(GameMap.collision);
    ReleaseAllKeys();
    GameMap.scrollX = 0;
    GameMap.scrollY = 0;
  }
  void TearDown() override {
    ClearMask(GameMap.collision);
    ReleaseAllKeys();
  }
};

// pressed is indexed by direction (0 Up, 1 Right, 2 Down, 3 Left), count is how many directions
// survive, and last is the highest surviving direction.
struct KeyCase {
  const char* name;
  int keys;
  int count;
  uint8_t pressed[4];
  uint8_t last;
};

// Opposite keys on one axis keep only Up or Right. For example, Up+Down+Left keeps Up and Left, so
// count is 2 and lastPressed is Left.
TEST_F(HeroTest, ReadMoveKeysKeepsOneKeyPerAxis) {
  const KeyCase cases[] = {
      {"none", 0, 0, {0, 0, 0, 0}, 0},
      {"up", kU, 1, {1, 0, 0, 0}, Up},
      {"right", kR, 1, {0, 1, 0, 0}, Right},
      {"down", kD, 1, {0, 0, 1, 0}, Down},
      {"left", kL, 1, {0, 0, 0, 1}, Left},
      {"up wins over down", kU | kD, 1, {1, 0, 0, 0}, Up},
      {"right wins over left", kR | kL, 1, {0, 1, 0, 0}, Right},
      {"up down left", kU | kD | kL, 2, {1, 0, 0, 1}, Left},
      {"all four", kU | kR | kD | kL, 2, {1, 1, 0, 0}, Right},
      {"down left", kD | kL, 2, {0, 0, 1, 1}, Left},
      {"up right", kU | kR, 2, {1, 1, 0, 0}, Right},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HoldKeys(c.keys);
    for (int call = 0; call < 2; ++call) {  // a second read gives the same record
      ReadMoveKeys();
      EXPECT_EQ(MoveInput.pressedCount, c.count);
      for (int d = 0; d < 4; ++d) EXPECT_EQ(MoveInput.pressed[d], c.pressed[d]) << "direction " << d;
      EXPECT_EQ(MoveInput.lastPressed, c.last);
    }
  }
}

// moveMask is the DirectionBit sum of the kept keys. Each kept axis moves 3 pixels per frame.
struct FacingCase {
  const char* name;
  uint8_t startFacing;
  int keys;
  uint8_t facing;
  uint8_t moveMask;
  int dx;  // movement over one frame on a free map
  int dy;
};

// A held key matching the current facing keeps it; otherwise the lowest-index kept direction wins.
// For example, a hero facing Down with Up+Left held turns Up, gets moveMask 1+8=9 and moves
// (-3,-3). In the last case Left is held, but the axis rule drops it in favour of Right, so facing
// changes.
TEST_F(HeroTest, FacingAndMovementSetFollowTheKeys) {
  const FacingCase cases[] = {
      {"single key turns", Down, kR, Right, 2, 3, 0},
      {"single up", Right, kU, Up, 1, 0, -3},
      {"keeps facing that is held", Right, kU | kR, Right, 3, 3, -3},
      {"lowest of two when facing neither", Down, kU | kL, Up, 9, -3, -3},
      {"right before down", Up, kR | kD, Right, 6, 3, 3},
      {"keeps left", Left, kD | kL, Left, 12, -3, 3},
      {"up down left from down", Down, kU | kD | kL, Up, 9, -3, -3},
      {"all four keep up", Up, kU | kR | kD | kL, Up, 3, 3, -3},
      {"left against right+left", Left, kR | kL, Right, 2, 3, 0},
  };
  for (const FacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceHero(500, 500, c.startFacing);
    HoldKeys(c.keys);
    UpdateHero(Hero);
    EXPECT_EQ(Hero.facing, c.facing);
    EXPECT_EQ(Hero.moveMask, c.moveMask);
    EXPECT_EQ(Hero.x, 500 + c.dx);
    EXPECT_EQ(Hero.y, 500 + c.dy);
    EXPECT_EQ(Hero.stepCounter, 1);
  }
}

// With no key held, only the walk counter resets. Facing, the old moveMask, position and scroll
// are all left untouched.
TEST_F(HeroTest, NoKeyStopsTheWalkAndKeepsEverythingElse) {
  PlaceHero(500, 500, Left);
  Hero.moveMask = 5;
  Hero.stepCounter = 17;
  GameMap.scrollX = 123;
  GameMap.scrollY = 45;
  UpdateHero(Hero);
  EXPECT_EQ(Hero.stepCounter, 0);
  EXPECT_EQ(Hero.facing, Left);
  EXPECT_EQ(Hero.moveMask, 5);
  EXPECT_EQ(Hero.x, 500);
  EXPECT_EQ(Hero.y, 500);
  EXPECT_EQ(GameMap.scrollX, 123);
  EXPECT_EQ(GameMap.scrollY, 45);
}

// Pose by the walk counter's quarter: 0..9 standing, 10..19 pose 1, 20..29
// standing, 30..39 pose 2.
int ExpectedPose(int counter) {
  // These quarters match WalkFrames {0, 1, 0, 2} indexed by counter / 10.
  if (counter < 10) return 0;
  if (counter < 20) return 1;
  if (counter < 30) return 0;
  return 2;
}

// Reads the screen pixel at the hero's corner. With 1 x 1 frames, its colour identifies which
// frame was drawn.
int HeroPixel() { return ScreenAt(Hero.x - GameMap.scrollX, Hero.y - GameMap.scrollY); }

TEST_F(HeroTest, WalkCycleRunsFortyFramesAndShowsThePoses) {
  std::vector<FrameSpec> frames;
  // Frame i has colour 100+i, and the drawn frame is 3 * facing + pose. Facing Right (1) therefore
  // shows colours 103, 104 or 105.
  for (int i = 0; i < 12; ++i) frames.push_back({1, 1, static_cast<uint8_t>(100 + i)});
  LoadBank(0, frames);
  PlaceHero(400, 500, Down);
  HoldKeys(kR);
  // 85 frames wrap the counter twice, covering the 39-to-0 step.
  for (int held = 1; held <= 85; ++held) {
    UpdateHero(Hero);
    const int counter = held % 40;  // 1, 2, ..., 39, 0, 1, ...
    ASSERT_EQ(Hero.stepCounter, counter) << "frame " << held;
    std::memset(BackBuffer, 0, sizeof BackBuffer);
    DrawHero();
    ASSERT_EQ(HeroPixel(), 100 + 3 * Right + ExpectedPose(counter)) << "frame " << held;
  }
  const int x = Hero.x;
  HoldKeys(0);
  UpdateHero(Hero);
  std::memset(BackBuffer, 0, sizeof BackBuffer);
  DrawHero();
  EXPECT_EQ(Hero.stepCounter, 0);
  EXPECT_EQ(Hero.x, x);
  EXPECT_EQ(HeroPixel(), 100 + 3 * Right);  // standing pose of the kept facing
}

TEST_F(HeroTest, WalkingOnTheSpotStillAnimates) {
  // A ring of wall just outside the foot box: every move and every slide is blocked.
  PlaceHero(300, 300, Up);
  // At (300,300) the foot box covers columns 321..331 and rows 381..405. These four lines sit one
  // pixel outside it on each side, so no 3-pixel step and no slide can clear them.
  const Rect ring[] = {{320, 380, 332, 380}, {320, 406, 332, 406}, {320, 380, 320, 406}, {332, 380, 332, 406}};
  for (const Rect& r : ring) SetMaskRect(GameMap.collision, r.x1, r.y1, r.x2, r.y2);
  for (int keys : {kU, kR, kD, kL}) {
    HoldKeys(keys);
    const int before = Hero.stepCounter;
    UpdateHero(Hero);
    EXPECT_EQ(Hero.x, 300);
    EXPECT_EQ(Hero.y, 300);
    // The walk counter advances on a held key even when the position cannot change.
    EXPECT_EQ(Hero.stepCounter, before + 1);
  }
}

struct FootCase {
  int dx;  // blocked pixel relative to the target's top-left corner
  int dy;
  int free;
};

// The box scanned spans columns x1..x1+(y2-y1) and rows y1..y1+(x2-x1). Here that is tx+21..tx+31
// and ty+81..ty+105, so pixels at +32 or +106 lie outside it.
TEST_F(HeroTest, FootBoxCoversElevenColumnsAndTwentyFiveRows) {
  const int tx = 400, ty = 400;
  const FootCase cases[] = {
      {21, 81, 0},  {31, 81, 0},  {32, 81, 1}, {45, 81, 1},  {20, 81, 1},  {21, 80, 1},
      {21, 105, 0}, {21, 106, 1}, {31, 105, 0}, {32, 105, 1}, {26, 91, 0}, {40, 91, 1},
  };
  for (const FootCase& c : cases) {
    ClearMask(GameMap.collision);
    SetMaskPixel(GameMap.collision, tx + c.dx, ty + c.dy);
    EXPECT_EQ(FootBoxFree(tx + 21, ty + 81, tx + 45, ty + 91), c.free) << "pixel +" << c.dx << ", +" << c.dy;
  }
}

// Pixels outside the 1000 x 1000 mask count as blocked. A box touching column or row 1000, or -1,
// fails.
TEST_F(HeroTest, FootBoxEdgesAndEmptyBoxes) {
  struct EdgeCase {
    int x1, y1, x2, y2;
    int free;
  } cases[] = {
      {-1, 500, 23, 510, 0},    // column -1 lies outside the mask: blocked
      {0, 500, 24, 510, 1},     // columns 0..10
      {989, 500, 1013, 510, 1}, // columns 989..999
      {990, 500, 1014, 510, 0}, // column 1000
      {500, 975, 524, 985, 1},  // rows 975..999
      {500, 976, 524, 986, 0},  // row 1000
      {500, -1, 524, 9, 0},     // row -1
  };
  for (const EdgeCase& c : cases) {
    EXPECT_EQ(FootBoxFree(c.x1, c.y1, c.x2, c.y2), c.free) << c.x1 << "," << c.y1;
  }
  // Reversed corners test nothing, even on a fully blocked map.
  std::memset(GameMap.collision, 0xFF, kMaskBytes);
  // A box with either span reversed returns free without reading the mask; the normal box on the
  // next lines is blocked.
  EXPECT_EQ(FootBoxFree(110, 100, 100, 120), 1);
  EXPECT_EQ(FootBoxFree(100, 120, 110, 100), 1);
  EXPECT_EQ(FootBoxFree(100, 100, 110, 120), 0);
}

// expected is an index into SlideAlternatives[direction]: for Right, 0 is Up and 1 is Down.
struct SlideCase {
  const char* name;
  int direction;
  std::vector<Rect> walls;
  int expected;
};

// The result picks the side whose nearest wall is farther away. A wall 50 or more pixels off
// counts as none, and ties go Down for horizontal moves and Right for vertical ones. For example,
// moving Right with a wall 20 above row 300 and one 30 below row 310 gives 1 (Down). Probes scan
// only the box's own columns or rows.
TEST_F(HeroTest, ChooseSlideMeasuresTheNearerSideWithinReach) {
  // Box of a blocked target: columns 200..224, rows 300..310 as the probes see it.
  const SlideCase cases[] = {
      {"right, nothing near", Right, {}, 1},
      {"right, above 20 below 30", Right, {{210, 280, 210, 280}, {210, 340, 210, 340}}, 1},
      {"right, above 60 is out of reach", Right, {{210, 240, 210, 240}, {210, 340, 210, 340}}, 0},
      {"right, above 49 equals below 49", Right, {{210, 251, 210, 251}, {210, 359, 210, 359}}, 1},
      {"right, below at 49 is within reach", Right, {{210, 359, 210, 359}}, 0},
      {"right, below at 50 is out of reach", Right, {{210, 360, 210, 360}}, 1},
      {"down, right gap 49 is within reach", Down, {{273, 305, 273, 305}}, 1},
      {"down, left gap 49 is within reach", Down, {{151, 305, 151, 305}}, 0},
      {"right, above beside the box is not seen", Right, {{199, 280, 199, 280}, {225, 280, 225, 280}, {210, 340, 210, 340}}, 0},
      {"right, above on the right corner column", Right, {{224, 300, 224, 300}, {210, 340, 210, 340}}, 1},
      {"left, above 20 below 30", Left, {{210, 280, 210, 280}, {210, 340, 210, 340}}, 0},
      {"left, above out of reach", Left, {{210, 240, 210, 240}, {210, 340, 210, 340}}, 1},
      {"left, nothing near", Left, {}, 0},
      {"up, left 20 right 30", Up, {{180, 305, 180, 305}, {254, 305, 254, 305}}, 1},
      {"up, left out of reach", Up, {{140, 305, 140, 305}, {254, 305, 254, 305}}, 0},
      {"down, left 20 right 30", Down, {{180, 305, 180, 305}, {254, 305, 254, 305}}, 0},
      {"down, left out of reach", Down, {{140, 305, 140, 305}, {254, 305, 254, 305}}, 1},
      {"up, rows outside the box are not seen", Up, {{180, 299, 180, 299}, {180, 311, 180, 311}, {254, 305, 254, 305}}, 0},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMask(GameMap.collision);
    for (const Rect& r : c.walls) SetMaskRect(GameMap.collision, r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(ChooseSlide(c.direction, 200, 300, 224, 310), c.expected);
  }
}

// Every case starts at (100,100) facing Down, so the foot box spans columns 121..131 and rows
// 181..205.
struct MoveCase {
  const char* name;
  std::vector<Rect> walls;
  int keys;
  int frames;
  int x;  // expected position, from a start at (100, 100)
  int y;
};

// A blocked single-key step slides 3 pixels toward the ChooseSlide side. A diagonal drops the
// blocked axis instead. In "right+down", stepping right alone keeps wall pixel (132,206) below row
// 205, while the down step would cover it.
TEST_F(HeroTest, WallsStopSlideAndRoundCorners) {
  const MoveCase cases[] = {
      {"right into a long wall slides down", {{132, 0, 132, 999}}, kR, 1, 100, 103},
      {"left into a long wall slides down", {{120, 0, 120, 999}}, kL, 1, 100, 103},
      {"up into a long wall slides right", {{0, 180, 999, 180}}, kU, 1, 103, 100},
      {"down into a long wall slides right", {{0, 206, 999, 206}}, kD, 1, 103, 100},
      {"right past an upper obstacle rounds its lower corner", {{132, 181, 132, 190}}, kR, 4, 102, 110},
      {"right past a lower obstacle rounds its upper corner", {{132, 200, 132, 260}}, kR, 3, 103, 94},
      {"up under an obstacle on the right slides left", {{131, 180, 160, 180}}, kU, 1, 99, 98},
      {"blocked slide stays put", {{132, 0, 132, 999}, {0, 206, 999, 206}}, kR, 2, 100, 100},
      {"diagonal drops the blocked axis without sliding", {{132, 0, 132, 999}}, kR | kU, 1, 100, 97},
      {"diagonal up-left under a wall walks left", {{0, 180, 999, 180}}, kU | kL, 1, 97, 100},
      {"right+down moves right first", {{132, 206, 132, 206}}, kR | kD, 1, 103, 100},
      {"free way moves three per frame", {}, kL, 2, 94, 100},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMask(GameMap.collision);
    for (const Rect& r : c.walls) SetMaskRect(GameMap.collision, r.x1, r.y1, r.x2, r.y2);
    PlaceHero(100, 100, Down);
    HoldKeys(c.keys);
    for (int f = 0; f < c.frames; ++f) UpdateHero(Hero);
    EXPECT_EQ(Hero.x, c.x);
    EXPECT_EQ(Hero.y, c.y);
    // stepCounter equals the frame count even for cases that end where they began.
    EXPECT_EQ(Hero.stepCounter, c.frames);
  }
}

struct CameraCase {
  int x, y, keys;
  int scrollX, scrollY;
};

// The scroll is the hero's corner less (320,240), clamped to 0..360 and 0..520, the 1000-pixel map
// less a 640 x 480 view. For example, a hero at (500,603) gives (180,363), and one at (686,763)
// clamps to (360,520).
TEST_F(HeroTest, CameraCentresTheCornerAndClampsAtTheEdges) {
  const CameraCase cases[] = {
      {100, 100, kR, 0, 0},       // hero at (103, 100): both below the centre
      {500, 600, kD, 180, 363},   // (500, 603)
      {800, 850, kL, 360, 520},   // (797, 850): past both far edges
      {330, 250, kU, 10, 7},      // (330, 247)
      {683, 763, kR, 360, 520},   // (686, 763)
      {677, 757, kU, 357, 514},   // (677, 754)
  };
  for (const CameraCase& c : cases) {
    PlaceHero(c.x, c.y, Down);
    HoldKeys(c.keys);
    UpdateHero(Hero);
    EXPECT_EQ(GameMap.scrollX, c.scrollX) << c.x << "," << c.y;
    EXPECT_EQ(GameMap.scrollY, c.scrollY) << c.x << "," << c.y;
  }
}

// Each table is indexed by direction in the order Up, Right, Down, Left. SlideAlternatives gives
// the two perpendicular directions in the order ChooseSlide's result selects them.
TEST(HeroTables, DirectionTablesMatchTheKeys) {
  const uint8_t keys[4] = {0x26, 0x27, 0x28, 0x25};
  const int dx[4] = {0, 1, 0, -1};
  const int dy[4] = {-1, 0, 1, 0};
  const uint8_t slides[4][2] = {{Left, Right}, {Up, Down}, {Right, Left}, {Down, Up}};
  const int32_t walk[4] = {0, 1, 0, 2};
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(MoveKeys[d], keys[d]);
    EXPECT_EQ(DirectionStep[d].dx, dx[d]);
    EXPECT_EQ(DirectionStep[d].dy, dy[d]);
    EXPECT_EQ(DirectionBit[d], 1 << d);
    EXPECT_EQ(SlideAlternatives[d][0], slides[d][0]);
    EXPECT_EQ(SlideAlternatives[d][1], slides[d][1]);
    EXPECT_EQ(WalkFrames[d], walk[d]);
  }
}

}  // namespace
