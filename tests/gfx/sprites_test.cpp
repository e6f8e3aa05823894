// sprites_test.cpp: ".sm" bank loading bounds and colour-keyed blitting with clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "gfx/screen_probe.h"
#include "gfx/avx2.h"
#include "gfx/sprites.h"

namespace {

// One frame's width and height as written into a test ".sm" image; the sides are signed so cases
// can write negative and extreme values.
struct FrameSize {
  int32_t w;
  int32_t h;
};

// Writes v as four bytes, lowest first; going through uint32_t keeps a negative value's bit
// pattern, so -1 is written as four 0xFF bytes.
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

// A ".sm" image announcing `count` frames; each listed frame gets w * h pixel
// bytes of value seed + k (so copies are recognisable).
std::vector<uint8_t> MakeSm(int32_t count, const std::vector<FrameSize>& frames, uint8_t seed = 1) {
  // The 28 bytes copied include the terminating zero, so the count field starts at offset 28.
  const char magic[] = "Tolvamiren ANI FILE VER 2.0";  // 27 characters and the zero
  std::vector<uint8_t> out(magic, magic + 28);
  PutInt32(out, count);
  for (const FrameSize& f : frames) {
    PutInt32(out, f.w);
    PutInt32(out, f.h);
    // The area is taken in 64 bits so that cases such as INT_MAX x 2 do not overflow here. Pixel
    // bytes are only written while the area is below 100000, so a negative or huge frame gets its
    // header and no data. For example, 0x10000 x 0x10000 has an area of 2^32 and adds nothing.
    int64_t n = static_cast<int64_t>(f.w) * f.h;
    // k restarts at 0 for every frame, so each frame's bytes begin at seed. The value wraps modulo
    // 256.
    for (int64_t k = 0; k < n && n < 100000; ++k) out.push_back(static_cast<uint8_t>(seed + k));
  }
  return out;
}

// Each test starts and ends with an empty table, so banks loaded by one test are not seen by the
// next.
class SpriteBankTest : public ::testing::Test {
 protected:
  void SetUp() override { Wipe(); }
  void TearDown() override { Wipe(); }
  // The banks are freed before the table is zeroed, because zeroing first would drop the pointers
  // that are still owned. The memset is also needed because the reset test shows that
  // FreeSpriteBanks leaves counts as they are.
  static void Wipe() {
    FreeSpriteBanks();
    std::memset(SpriteBankTable, 0, sizeof SpriteBankTable);
  }
};

// One loader case: the bytes, the value LoadSpriteBank should return and how many frames bank 3
// should then hold.
struct LoadCase {
  const char* name;
  std::vector<uint8_t> data;
  int expectResult;
  int expectCount;
};

TEST_F(SpriteBankTest, LoaderKeepsOnlyWholeFramesThatFitTheMember) {
  // The third frame needs 16 pixel bytes. Dropping the final byte leaves it one short, so only the
  // first two frames may be kept.
  std::vector<uint8_t> cutPixels = MakeSm(3, {{2, 2}, {3, 1}, {4, 4}});
  cutPixels.resize(cutPixels.size() - 1);  // last frame one byte short
  std::vector<uint8_t> cutHeader = MakeSm(3, {{2, 2}, {3, 1}});
  // Appends frame 3's width only. The stream then ends partway through that frame's header.
  PutInt32(cutHeader, 1);  // width of frame 3 only, its height missing
  std::vector<uint8_t> badMagic = MakeSm(1, {{1, 1}});
  // Changes the last character before the zero, so the magic no longer matches.
  badMagic[26] = '1';
  std::vector<uint8_t> noCount = MakeSm(1, {});
  // 30 bytes are the 28 magic bytes and half of the count. This is still expected to succeed, with
  // no frames.
  noCount.resize(30);
  // The cases show that loading stops at the first rejected frame: later valid frames are not
  // kept, as in "negative width", where the third 1 x 1 frame is dropped. "Both negative" has a
  // product of +1 and one pixel byte present, yet it is still refused. A side of kMaxFrameSide is
  // accepted, while one over it is refused even when all its pixels are present.
  const LoadCase cases[] = {
      {"two frames", MakeSm(2, {{2, 2}, {3, 1}}), 1, 2},
      {"wrong magic", badMagic, 0, 0},
      {"shorter than the magic", std::vector<uint8_t>(badMagic.begin(), badMagic.begin() + 10), 0, 0},
      {"count field cut", noCount, 1, 0},
      {"count zero", MakeSm(0, {{2, 2}}), 1, 0},
      {"count negative", MakeSm(-3, {{2, 2}}), 1, 0},
      {"announces more than present", MakeSm(5, {{2, 2}, {3, 1}}), 1, 2},
      {"pixels run past the end", cutPixels, 1, 2},
      {"frame header cut", cutHeader, 1, 2},
      {"negative width", MakeSm(3, {{2, 2}, {-1, 4}, {1, 1}}), 1, 1},
      {"negative height", MakeSm(2, {{2, 2}, {4, -1}}), 1, 1},
      {"both negative (product +1)", MakeSm(2, {{2, 2}, {-1, -1}, {1, 1}}), 1, 1},
      {"w*h overflows 32 bits", MakeSm(2, {{2, 2}, {0x10000, 0x10000}}), 1, 1},
      {"w*h overflows int", MakeSm(2, {{1, 1}, {INT_MAX, 2}}), 1, 1},
      {"0 x 0 frame is kept", MakeSm(2, {{0, 0}, {1, 1}}), 1, 2},
      {"0 x 5 frame: no area but a side", MakeSm(2, {{0, 5}, {1, 1}}), 1, 0},
      {"5 x 0 frame after a good one", MakeSm(3, {{1, 1}, {5, 0}, {1, 1}}), 1, 1},
      {"width 0x7fffffff, height 0, no pixels", MakeSm(1, {{INT_MAX, 0}}), 1, 0},
      {"width 0, height 0x7fffffff, no pixels", MakeSm(1, {{0, INT_MAX}}), 1, 0},
      {"width INT_MIN, height 0", MakeSm(1, {{INT_MIN, 0}}), 1, 0},
      {"sides at the 4096 limit are kept", MakeSm(3, {{kMaxFrameSide, 2}, {3, kMaxFrameSide}, {1, 1}}), 1, 3},
      {"a side one over the limit, pixels present", MakeSm(3, {{1, 1}, {kMaxFrameSide + 1, 1}, {1, 1}}), 1, 1},
      {"height one over the limit, pixels present", MakeSm(2, {{1, kMaxFrameSide + 1}, {1, 1}}), 1, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The bank is wiped for every case, so each case's count starts from 0 and does not add onto
    // the previous case.
    Wipe();
    EXPECT_EQ(LoadSpriteBank(3, c.data.data(), static_cast<uint32_t>(c.data.size())), c.expectResult);
    EXPECT_EQ(SpriteBankTable[3].count, c.expectCount);
    // Every slot past the kept count must hold no pointer and width 0. This shows that a refused
    // frame leaves no partial entry behind.
    for (int i = c.expectCount; i < kFramesPerBank; ++i) {
      ASSERT_EQ(SpriteBankTable[3].pixels[i], nullptr);
      ASSERT_EQ(SpriteBankTable[3].width[i], 0);
    }
  }
}

// With seed 10, frame 0 holds bytes 10..15 and frame 1 holds bytes 10..13.
TEST_F(SpriteBankTest, FramesAreCopiedAndAppendedOnReload) {
  std::vector<uint8_t> sm = MakeSm(2, {{2, 3}, {4, 1}}, 10);
  ASSERT_EQ(LoadSpriteBank(0, sm.data(), static_cast<uint32_t>(sm.size())), 1);
  // The same image is loaded twice. The second load must append after the first, giving 4 frames,
  // rather than replace them.
  ASSERT_EQ(LoadSpriteBank(0, sm.data(), static_cast<uint32_t>(sm.size())), 1);
  const SpriteBank& b = SpriteBankTable[0];
  ASSERT_EQ(b.count, 4);
  const int widths[4] = {2, 4, 2, 4};
  const int heights[4] = {3, 1, 3, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.width[i], widths[i]);
    EXPECT_EQ(b.height[i], heights[i]);
    ASSERT_NE(b.pixels[i], nullptr);
    for (int k = 0; k < widths[i] * heights[i]; ++k) EXPECT_EQ(b.pixels[i][k], 10 + k);
  }
  EXPECT_NE(b.pixels[0], b.pixels[2]);  // each load owns its own copy
  // Zeroing the source after loading leaves the bank unchanged, which shows the bank holds its own
  // copy. Frame 1's byte 3 is still 10 + 3 = 13.
  sm.assign(sm.size(), 0);
  EXPECT_EQ(b.pixels[1][3], 13);
}

// 500 frames are announced and 130 are present. Either way, the bank stops at kFramesPerBank.
TEST_F(SpriteBankTest, BankNeverHoldsMoreThan120Frames) {
  std::vector<FrameSize> many(130, FrameSize{1, 1});
  std::vector<uint8_t> sm = MakeSm(500, many);
  EXPECT_EQ(LoadSpriteBank(1, sm.data(), static_cast<uint32_t>(sm.size())), 1);
  EXPECT_EQ(SpriteBankTable[1].count, kFramesPerBank);
  EXPECT_NE(SpriteBankTable[1].pixels[kFramesPerBank - 1], nullptr);

  std::vector<uint8_t> five = MakeSm(5, std::vector<FrameSize>(5, FrameSize{1, 1}));
  // With 118 slots already counted, only 2 of the 5 frames fit.
  SpriteBankTable[2].count = 118;
  EXPECT_EQ(LoadSpriteBank(2, five.data(), static_cast<uint32_t>(five.size())), 1);
  EXPECT_EQ(SpriteBankTable[2].count, kFramesPerBank);
}

// ResetSpriteBanks clears the pointers but keeps count and widths. The owned pointer is put back
// by hand so FreeSpriteBanks can release it. Free then clears the pointer and still leaves the
// count at 1.
TEST_F(SpriteBankTest, ResetClearsPointersOnlyAndFreeReleases) {
  std::vector<uint8_t> sm = MakeSm(1, {{2, 2}});
  LoadSpriteBank(5, sm.data(), static_cast<uint32_t>(sm.size()));
  uint8_t* owned = SpriteBankTable[5].pixels[0];
  ResetSpriteBanks();
  EXPECT_EQ(SpriteBankTable[5].pixels[0], nullptr);
  EXPECT_EQ(SpriteBankTable[5].count, 1);
  EXPECT_EQ(SpriteBankTable[5].width[0], 2);
  SpriteBankTable[5].pixels[0] = owned;
  FreeSpriteBanks();
  EXPECT_EQ(SpriteBankTable[5].pixels[0], nullptr);
  EXPECT_EQ(SpriteBankTable[5].count, 1);
}

// Pixel values that are never a colour key.
uint8_t Opaque(int col, int row) { return static_cast<uint8_t>(1 + (col * 7 + row * 13) % 253); }

// A row-major frame whose values are all in 1..253, so neither key 0 nor key 255 appears in it.
std::vector<uint8_t> OpaqueFrame(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) p[static_cast<size_t>(r) * w + c] = Opaque(c, r);
  }
  return p;
}

// One placement and which part of the sprite should land on screen. For example, "right edge" at x
// = 630 with w = 20 shows columns 0..9 on screen columns 630..639.
struct ClipCase {
  const char* name;
  int x, y, w, h;
  int col0, col1, row0, row1;  // visible sprite columns and rows; col0 > col1 for none
};

TEST(BlitKeyedTest, ClipsOnAllFourSides) {
  const ClipCase cases[] = {
      {"upper-left quarter off", -8, -8, 16, 16, 8, 15, 8, 15},
      {"large left and top overhang", -20, -5, 40, 10, 20, 39, 5, 9},
      {"right edge", 630, 0, 20, 4, 0, 9, 0, 3},
      {"just off the right", 640, 0, 20, 4, 1, 0, 0, 0},
      {"bottom edge", 0, 470, 4, 20, 0, 3, 0, 9},
      {"just off the bottom", 0, 480, 4, 20, 1, 0, 0, 0},
      {"wider than the screen", -10, 3, 660, 2, 10, 649, 0, 1},
      {"taller than the screen", 5, -10, 2, 500, 0, 1, 10, 489},
      {"larger than the screen both ways", -30, -20, 700, 520, 30, 669, 20, 499},
      {"only last column on screen", -7, 0, 8, 2, 7, 7, 0, 1},
      {"exactly off the left", -8, 0, 8, 2, 1, 0, 0, 0},
      {"only last row on screen", 0, -3, 2, 4, 0, 1, 3, 3},
      {"exactly off the top", 0, -4, 2, 4, 1, 0, 0, 0},
      {"bottom-right pixel", 639, 479, 3, 3, 0, 0, 0, 0},
      {"far left", INT_MIN + 5, 0, 8, 8, 1, 0, 0, 0},
      {"far right and down", INT_MAX, INT_MAX, 8, 8, 1, 0, 0, 0},
      {"far up-left, huge", -2000000000, -2000000000, 16, 16, 1, 0, 0, 0},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame = OpaqueFrame(c.w, c.h);
    ClearScreen(0);
    // Key 255 never occurs in an opaque frame, so every on-screen sprite pixel must be written.
    BlitKeyed(c.x, c.y, c.w, c.h, frame.data(), 255);
    PixelSet expected;
    // When col0 > col1 the loop is skipped, leaving the expected set empty: nothing may be drawn.
    for (int row = c.row0; row <= c.row1 && c.col0 <= c.col1; ++row) {
      for (int col = c.col0; col <= c.col1; ++col) {
        int sx = c.x + col, sy = c.y + row;
        expected.insert({sx, sy});
        ASSERT_EQ(ScreenAt(sx, sy), Opaque(col, row)) << col << "," << row;
      }
    }
    // Opaque values are never 0, so comparing every changed pixel also catches writes outside the
    // visible part, including wrap-around from huge coordinates.
    EXPECT_EQ(ChangedPixels(0), expected);
  }
}

// The keyed outcome, defined pixel by pixel: every non-key pixel on screen is
// written, everything else is left alone.
void ReferenceBlit(std::vector<uint8_t>& screen, int x, int y, int w, int h, const uint8_t* px,
                   uint8_t key) {
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // Coordinates are widened to 64 bits, so x + col cannot overflow even for extreme positions.
      int64_t sx = static_cast<int64_t>(x) + col, sy = static_cast<int64_t>(y) + row;
      uint8_t v = px[row * w + col];
      if (v != key && sx >= 0 && sx < 640 && sy >= 0 && sy < 480) screen[sy * 640 + sx] = v;
    }
  }
}

// Runs of 1 to 20 pixels, each all 0, all 255 or all other values, so
// groups of every kind (all key, all opaque, mixed) meet every clip edge.
std::vector<uint8_t> RunFrame(int w, int h, uint32_t seed) {
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h);
  size_t i = 0;
  while (i < frame.size()) {
    // A linear congruential step. Run kind and length come from different high bits of the seed.
    // Lengths are 1..20.
    seed = seed * 1103515245u + 12345u;
    int kind = (seed >> 16) % 3;
    size_t len = 1 + (seed >> 20) % 20;
    for (size_t k = 0; k < len && i < frame.size(); ++k, ++i) {
      // The third kind stays in 1..250, so a run is entirely key 0, entirely key 255, or free of
      // both. With either key, the other key's runs draw as opaque.
      frame[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(1 + (i * 7) % 250);
    }
  }
  return frame;
}

TEST(BlitKeyedTest, KeyedRunsMatchThePixelDefinitionForBothKeys) {
  // Widths lie just below, at and above 8, 16, 32 and 64, plus odd sizes and a 203-wide frame.
  const int sizes[][2] = {{1, 3}, {5, 5}, {7, 2}, {8, 4}, {9, 3}, {15, 2}, {16, 3}, {17, 2}, {23, 11}, {31, 2}, {32, 2}, {33, 3}, {64, 6}, {203, 3}};
  // Positions include the exact edges for the 23-wide frame: -23 is fully off and 617 ends at
  // column 639. They also include 639, 640 and one column either side of the left edge.
  const int xs[] = {-64, -23, -22, -13, -1, 0, 5, 617, 618, 630, 639, 640};
  // Likewise for the 11-tall frame: -11 is fully off and 469 ends on row 479. Row 480 is just past
  // the bottom.
  const int ys[] = {-11, -10, -4, 0, 7, 469, 470, 479, 480};
  const uint8_t keys[] = {255, 0};
  std::vector<uint8_t> expected(sizeof BackBuffer);
  // Every case is run twice, once with the AVX2 path allowed and once with it forbidden.
  for (bool avx2 : {true, false}) {
  GfxAvx2Allowed = avx2;  // wide rows take an AVX2 loop where the processor has it
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    std::vector<uint8_t> frame = RunFrame(w, h, static_cast<uint32_t>(w * 31 + h));
    for (uint8_t key : keys) {
      for (int x : xs) {
        for (int y : ys) {
          SCOPED_TRACE(testing::Message() << w << "x" << h << " key " << int(key) << " at " << x << "," << y);
          // The real and reference screens start from the same background, so memcmp covers the
          // whole screen, including pixels that must stay untouched.
          ClearScreen(77);
          std::memset(expected.data(), 77, expected.size());
          BlitKeyed(x, y, w, h, frame.data(), key);
          ReferenceBlit(expected, x, y, w, h, frame.data(), key);
          ASSERT_EQ(0, std::memcmp(expected.data(), BackBuffer, expected.size())) << (avx2 ? "" : "without AVX2");
        }
      }
    }
  }
  }
  // The global is restored so later tests run with AVX2 allowed again.
  GfxAvx2Allowed = true;
}

TEST_F(SpriteBankTest, DrawSpriteUsesKey255AndKeyZeroVariantKey0) {
  // One row: 0, 255, 9.
  std::vector<uint8_t> sm = MakeSm(1, {{3, 1}});
  // The 3 x 1 frame's pixel bytes are the last three of the image.
  sm[sm.size() - 3] = 0;
  sm[sm.size() - 2] = 255;
  sm[sm.size() - 1] = 9;
  ASSERT_EQ(LoadSpriteBank(4, sm.data(), static_cast<uint32_t>(sm.size())), 1);
  ClearScreen(50);
  // DrawSprite skips 255, so screen column 11 keeps the background 50. DrawSpriteKeyZero below
  // skips 0 instead.
  DrawSprite(4, 10, 20, 0);
  EXPECT_EQ(ScreenAt(10, 20), 0);
  EXPECT_EQ(ScreenAt(11, 20), 50);
  EXPECT_EQ(ScreenAt(12, 20), 9);
  ClearScreen(50);
  DrawSpriteKeyZero(4, 10, 20, 0);
  EXPECT_EQ(ScreenAt(10, 20), 50);
  EXPECT_EQ(ScreenAt(11, 20), 255);
  EXPECT_EQ(ScreenAt(12, 20), 9);
}

TEST_F(SpriteBankTest, OutOfRangeOrUnloadedFramesDrawNothing) {
  std::vector<uint8_t> sm = MakeSm(1, {{4, 4}});
  LoadSpriteBank(0, sm.data(), static_cast<uint32_t>(sm.size()));
  // The calls cover: a negative bank; a bank equal to kSpriteBankCount; a negative frame; a frame
  // equal to kFramesPerBank; frame 1 of a bank holding one frame; and bank 7, which was never
  // loaded.
  const int calls[][2] = {{-1, 0}, {kSpriteBankCount, 0}, {0, -1}, {0, kFramesPerBank}, {0, 1}, {7, 0}};
  for (const auto& c : calls) {
    SCOPED_TRACE(testing::Message() << "bank " << c[0] << " frame " << c[1]);
    ClearScreen(50);
    DrawSprite(c[0], 0, 0, c[1]);
    DrawSpriteKeyZero(c[0], 0, 0, c[1]);
    EXPECT_TRUE(ChangedPixels(50).empty());
  }
  ClearScreen(50);
  // The 4 x 4 frame built with seed 1 holds bytes 1..16, none of them 255, so all 16 pixels at
  // (0,0)..(3,3) are drawn.
  DrawSprite(0, 0, 0, 0);  // the loaded frame itself does draw
  EXPECT_EQ(ChangedPixels(50), RectPixels(0, 0, 3, 3));
}

}  // namespace
