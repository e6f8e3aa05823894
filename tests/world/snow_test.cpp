// snow_test.cpp: the random source, the snow field's start, flake fall, drift, respawn and draw bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/snow.h"
#include "world_fixture.h"

using namespace worldfix;

namespace {

// The generator as its definition states it, kept apart from the engine's.
struct Lcg {
  uint32_t state;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

struct Scatter {
  int x, y, groundY, speed, type;
};

Scatter Draw(Lcg& g, int groundRange, int groundTop) {
  Scatter s;
  s.x = g.Next() % 1600;
  s.y = g.Next() % 3000 - 2520;
  s.groundY = g.Next() % groundRange + groundTop;
  s.speed = g.Next() % 900 + 300;
  s.type = g.Next() % 7;
  return s;
}

TEST(Snow, RandomSourceFromTheFixedStart) {
  // The well-known first outputs of this generator from state 1.
  const uint32_t known[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  const uint32_t saved = RandomState;
  RandomState = 1;
  for (uint32_t v : known) EXPECT_EQ(NextRandom(), v);
  RandomState = saved;
}

TEST(Snow, FieldStartsFromTheFixedRandomStart) {
  // First flake from the first five values 41, 18467, 6334, 26500, 19169.
  const SnowFlake& f0 = SnowField.flakes[0];
  EXPECT_EQ(f0.x, 41);
  EXPECT_EQ(f0.y, 467 - 2520);
  EXPECT_EQ(f0.groundY, 34 + 300);
  EXPECT_EQ(f0.speed, 400 + 300);
  EXPECT_EQ(f0.type, 3);
  EXPECT_EQ(f0.progress, 0u);
  EXPECT_EQ(f0.driftCount, 0);
  // Second flake from 15724, 11478, 29358, 26962, 24464.
  const SnowFlake& f1 = SnowField.flakes[1];
  EXPECT_EQ(f1.x, 1324);
  EXPECT_EQ(f1.y, 2478 - 2520);
  EXPECT_EQ(f1.groundY, 658 + 300);
  EXPECT_EQ(f1.speed, 862 + 300);
  EXPECT_EQ(f1.type, 6);
  // Every flake, in index order, five draws each.
  Lcg g{1};
  for (int i = 0; i < kFlakeCount; ++i) {
    const Scatter s = Draw(g, 700, 300);
    const SnowFlake& f = SnowField.flakes[i];
    ASSERT_EQ(f.x, s.x) << i;
    ASSERT_EQ(f.y, s.y) << i;
    ASSERT_EQ(f.groundY, s.groundY) << i;
    ASSERT_EQ(f.speed, s.speed) << i;
    ASSERT_EQ(f.type, s.type) << i;
  }
}

SnowFlake MakeFlake(int x, int y, int speed, uint32_t progress, uint8_t drift, int groundY) {
  SnowFlake f;
  std::memset(&f, 0, sizeof f);
  f.x = x;
  f.y = y;
  f.speed = speed;
  f.progress = progress;
  f.driftCount = drift;
  f.groundY = groundY;
  f.type = 2;
  return f;
}

struct UpdateCase {
  const char* name;
  int y, speed;
  uint32_t progress;
  uint8_t drift;
  int updates;
  int x, yAfter;  // x starts at 500
  uint32_t progressAfter;
  uint8_t driftAfter;
};

TEST(Snow, UpdateFallsInThousandthsAndDriftsEveryFourthAdvance) {
  const UpdateCase cases[] = {
      {"exactly 1000 does not move", 100, 500, 500, 0, 1, 500, 100, 1000, 0},
      {"the next update advances", 100, 500, 500, 0, 2, 500, 101, 500, 1},
      {"double advance", 100, 1199, 900, 0, 1, 500, 102, 99, 1},
      {"drift on every fourth advance", 100, 1000, 1, 0, 4, 499, 104, 1, 0},
      {"three advances, no drift yet", 100, 1000, 1, 0, 3, 500, 103, 1, 3},
      {"count 3 drifts at once", 100, 1000, 1, 3, 1, 499, 101, 1, 0},
      {"reaching -10 does not drift", -11, 1000, 1, 2, 1, 500, -10, 1, 2},
      {"reaching -9 drifts", -10, 1000, 1, 2, 1, 500, -9, 1, 3},
      {"far above the map never drifts", -500, 1000, 1, 3, 8, 500, -492, 1, 3},
      {"updates that do not advance do nothing", 100, 300, 0, 2, 3, 500, 100, 900, 2},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SnowFlake f = MakeFlake(500, c.y, c.speed, c.progress, c.drift, 900);
    for (int i = 0; i < c.updates; ++i) UpdateFlake(f);
    EXPECT_EQ(f.x, c.x);
    EXPECT_EQ(f.y, c.yAfter);
    EXPECT_EQ(f.progress, c.progressAfter);
    EXPECT_EQ(f.driftCount, c.driftAfter);
    EXPECT_EQ(f.groundY, 900);
    EXPECT_EQ(f.speed, c.speed);
  }
}

void ExpectScattered(const SnowFlake& f, const Scatter& s, int drift) {
  EXPECT_EQ(f.x, s.x);
  EXPECT_EQ(f.y, s.y);
  EXPECT_EQ(f.groundY, s.groundY);
  EXPECT_EQ(f.speed, s.speed);
  EXPECT_EQ(f.type, s.type);
  EXPECT_EQ(f.progress, 0u);
  EXPECT_EQ(f.driftCount, drift);
}

TEST(Snow, LandingOnTheGroundRespawnsInTheSameUpdate) {
  const uint32_t saved = RandomState;
  // A start whose respawn lands above row -9 (no drift) and one below it
  // (steps after the respawn count one drift), found with the local generator.
  uint32_t seeds[2] = {0, 0};  // [0]: lands at -10 or above, [1]: below
  for (uint32_t s = 1; seeds[0] == 0 || seeds[1] == 0; ++s) {
    Lcg g{s};
    uint32_t& slot = seeds[Draw(g, 800, 200).y > -10 ? 1 : 0];
    if (slot == 0) slot = s;
  }
  for (int k = 0; k < 2; ++k) {
    RandomState = seeds[k];
    Lcg g{seeds[k]};
    const Scatter s = Draw(g, 800, 200);
    SnowFlake f = MakeFlake(700, 299, 1000, 1, 2, 300);
    UpdateFlake(f);
    ExpectScattered(f, s, k);
    EXPECT_GE(f.groundY, 200);
    EXPECT_LE(f.groundY, 999);
    EXPECT_EQ(RandomState, g.state);
  }
  RandomState = saved;
}

TEST(Snow, FlakeBelowItsGroundWaitsForItsNextAdvance) {
  const uint32_t saved = RandomState;
  RandomState = 777;
  SnowFlake f = MakeFlake(300, 470, 500, 0, 0, 300);
  UpdateFlake(f);
  UpdateFlake(f);
  EXPECT_EQ(f.y, 470);
  EXPECT_EQ(RandomState, 777u);
  UpdateFlake(f);
  Lcg g{777};
  const Scatter s = Draw(g, 800, 200);
  EXPECT_EQ(f.x, s.x);
  EXPECT_EQ(f.y, s.y);
  EXPECT_EQ(RandomState, g.state);
  RandomState = saved;
}

TEST(Snow, RespawnDrawsFiveValuesInOrder) {
  const uint32_t saved = RandomState;
  RandomState = 1;
  SnowFlake f = MakeFlake(5, 5, 400, 700, 3, 600);
  RespawnFlake(f);
  // 41, 18467, 6334, 26500, 19169 with the respawn's wider ground range.
  const Scatter s = {41, 467 - 2520, 6334 % 800 + 200, 400 + 300, 3};
  ExpectScattered(f, s, 0);
  RandomState = saved;
}

bool SameFlake(const SnowFlake& a, const SnowFlake& b) {
  return a.x == b.x && a.y == b.y && a.speed == b.speed && a.progress == b.progress &&
         a.driftCount == b.driftCount && a.type == b.type && a.groundY == b.groundY;
}

// Flakes at the edges of what the update meets: about to land, just above or
// below the drift row, at the map's sides, progress exactly 1000, a speed at
// and past the top of the normal range, a progress past 1000 and an odd drift
// count (the last three only ever set from outside).
const SnowFlake kEdgeFlakes[] = {
    // x, y, speed, progress, driftCount, type, groundY
    {500, 299, 1199, 999, 3, 1, 300},  {0, 298, 1000, 1, 0, 2, 300},    {-3, -11, 1000, 1, 3, 0, 700},
    {1599, -10, 1000, 1, 2, 6, 999},   {999, -9, 600, 400, 1, 5, 200},  {5, 470, 500, 0, 0, 3, 300},
    {360, 100, 0, 1000, 0, 4, 900},    {700, 100, 1000, 1000, 0, 4, 900}, {640, 998, 1199, 1000, 3, 1, 999},
    {300, 100, 1999, 1000, 0, 2, 900}, {300, 100, 2000, 0, 0, 2, 900},  {300, 100, 700, 1001, 0, 2, 900},
    {300, 100, 700, 5000, 0, 2, 900},  {300, 100, 700, 0, 200, 2, 900}, {-9, 479, 300, 0, 0, 0, 200},
};

// One field's worth of flakes: scattered like the start-up field, with the
// edge flakes at the front, in the middle and in a tail shorter than a group.
std::vector<SnowFlake> MakeTestField(int count) {
  Lcg g{12345};
  std::vector<SnowFlake> field(static_cast<size_t>(count));
  for (SnowFlake& f : field) {
    const Scatter s = Draw(g, 800, 200);
    f = MakeFlake(s.x, s.y, s.speed, static_cast<uint32_t>(g.Next() % 1001), static_cast<uint8_t>(g.Next() % 4), s.groundY);
    f.type = static_cast<uint8_t>(s.type);
  }
  const int edges = static_cast<int>(sizeof kEdgeFlakes / sizeof kEdgeFlakes[0]);
  const int places[] = {0, count / 2 + 1, count - 3};
  for (int place : places) {
    for (int e = 0; e < edges && place + e < count; ++e) field[static_cast<size_t>(place + e)] = kEdgeFlakes[e];
  }
  return field;
}

TEST(Snow, GroupedUpdateMatchesOneAtATime) {
  const uint32_t saved = RandomState;
  // 1001 flakes: not a whole number of groups; several update counts; every
  // group width this machine can run (8 falls back to 4 without AVX2).
  const int kCount = 1001;
  const int updateCounts[] = {6, 1, 7};
  const int widths[] = {8, 4, 1};
  for (int width : widths) {
  for (int updates : updateCounts) {
    SnowGroupLimit = width;
    SCOPED_TRACE(testing::Message() << "width " << width << ", updates " << updates);
    std::vector<SnowFlake> grouped = MakeTestField(kCount), plain = MakeTestField(kCount);
    uint32_t groupedRandom = 99, plainRandom = 99;
    int respawningFrames = 0;
    for (int frame = 0; frame < 1500; ++frame) {
      RandomState = groupedRandom;
      UpdateFlakes(grouped.data(), kCount, updates);
      groupedRandom = RandomState;
      RandomState = plainRandom;
      UpdateFlakesPlain(plain.data(), kCount, updates);
      respawningFrames += RandomState != plainRandom;
      plainRandom = RandomState;
      ASSERT_EQ(groupedRandom, plainRandom) << "frame " << frame;
      for (int i = 0; i < kCount; ++i) {
        if (!SameFlake(grouped[static_cast<size_t>(i)], plain[static_cast<size_t>(i)])) {
          FAIL() << "frame " << frame << ", flake " << i << " differs";
        }
      }
    }
    // Hundreds of frames respawn some flake, so redone groups are well covered.
    EXPECT_GT(respawningFrames, 200);
  }
  }
  SnowGroupLimit = 8;
  RandomState = saved;
}

// The frame's snow step against the frame loop's plain order (six updates,
// then the draw, flake by flake): same field, same random state, same
// picture, for every group width and a view scrolled over the snow.
TEST(Snow, SpreadSnowMatchesUpdatingAndDrawingOneFlakeAtATime) {
  const uint32_t saved = RandomState;
  static SnowFlake start[kFlakeCount], plain[kFlakeCount];
  std::memcpy(start, SnowField.flakes, sizeof start);
  std::vector<FrameSpec> frames;
  for (int t = 0; t < 7; ++t) frames.push_back({1 + t, 1 + (t * 3) % 7, static_cast<uint8_t>(60 + t)});
  LoadBank(1, frames);
  static uint8_t expected[sizeof BackBuffer];
  const int widths[] = {8, 4, 1};
  for (int width : widths) {
    SCOPED_TRACE(width);
    SnowGroupLimit = width;
    std::memcpy(SnowField.flakes, start, sizeof start);
    std::memcpy(plain, start, sizeof plain);
    uint32_t plainRandom = 5, groupedRandom = 5;
    for (int frame = 0; frame < 200; ++frame) {
      GameMap.scrollX = (frame * 7) % 361;
      GameMap.scrollY = (frame * 13) % 521;
      std::memset(BackBuffer, 0, sizeof BackBuffer);
      RandomState = plainRandom;
      for (SnowFlake& f : plain) {
        for (int i = 0; i < 6; ++i) UpdateFlake(f);
        DrawFlake(f);
      }
      plainRandom = RandomState;
      std::memcpy(expected, BackBuffer, sizeof expected);
      std::memset(BackBuffer, 0, sizeof BackBuffer);
      RandomState = groupedRandom;
      SpreadSnow();
      groupedRandom = RandomState;
      ASSERT_EQ(groupedRandom, plainRandom) << "frame " << frame;
      ASSERT_EQ(0, std::memcmp(expected, BackBuffer, sizeof expected)) << "frame " << frame;
      for (int i = 0; i < kFlakeCount; ++i) {
        if (!SameFlake(SnowField.flakes[i], plain[i])) FAIL() << "frame " << frame << ", flake " << i << " differs";
      }
    }
  }
  SnowGroupLimit = 8;
  std::memcpy(SnowField.flakes, start, sizeof start);
  GameMap.scrollX = 0;
  GameMap.scrollY = 0;
  RandomState = saved;
}

struct DrawCase {
  int dx, dy;      // flake position relative to the scroll position
  int pixels;      // flake pixels that reach the screen (frames are 10 x 10)
  int probeX, probeY;  // a screen pixel that must carry the flake's colour
};

TEST(Snow, DrawBoundsAreStrictOnBothSides) {
  std::vector<FrameSpec> frames;
  for (int t = 0; t < 7; ++t) frames.push_back({10, 10, static_cast<uint8_t>(60 + t)});
  LoadBank(1, frames);
  GameMap.scrollX = 100;
  GameMap.scrollY = 200;
  const DrawCase cases[] = {
      {5, 5, 100, 5, 5},       {-9, 5, 10, 0, 5},     {-10, 5, 0, -1, -1},
      {639, 5, 10, 639, 5},    {640, 5, 0, -1, -1},   {5, -9, 10, 5, 0},
      {5, -10, 0, -1, -1},     {5, 479, 10, 5, 479},  {5, 480, 0, -1, -1},
      {-9, -9, 1, 0, 0},       {639, 479, 1, 639, 479},
  };
  for (const DrawCase& c : cases) {
    std::memset(BackBuffer, 0, sizeof BackBuffer);
    SnowFlake f = MakeFlake(100 + c.dx, 200 + c.dy, 500, 0, 0, 900);
    f.type = 4;
    DrawFlake(f);
    int count = 0;
    for (uint8_t p : BackBuffer) count += p != 0;
    EXPECT_EQ(count, c.pixels) << c.dx << "," << c.dy;
    if (c.probeX >= 0) {
      EXPECT_EQ(ScreenAt(c.probeX, c.probeY), 64) << c.dx << "," << c.dy;
    }
  }
  GameMap.scrollX = 0;
  GameMap.scrollY = 0;
}

}  // namespace
