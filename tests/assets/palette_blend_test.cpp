// palette_blend_test.cpp: the palette source reader and the four blend tables of "ptable.dat".
#include <cstdlib>
#include <set>

#include "asset_fixtures.h"

namespace {

std::string Lines(int count, const char* line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

TEST(PaletteText, CommittedPaletteHoldsTheFixedRoles) {
  const AssetPalette& p = RealPalette();
  // 0 is black; every colour stays distinct on the 6-bit display.
  EXPECT_EQ(p.rgb[0][0] | p.rgb[0][1] | p.rgb[0][2], 0);
  std::set<int> seen;
  for (int i = 0; i < 256; ++i)
    EXPECT_TRUE(seen.insert((p.rgb[i][0] >> 2) << 12 | (p.rgb[i][1] >> 2) << 6 | (p.rgb[i][2] >> 2)).second) << i;
  // The profiler box (1) is light, its text (0) black; the dialogue outline runs
  // dark (250), light (122), mid (108).
  auto light = [&](int i) { return p.rgb[i][0] + p.rgb[i][1] + p.rgb[i][2]; };
  EXPECT_GT(light(1), 3 * 160);
  EXPECT_LT(light(250), light(108));
  EXPECT_LT(light(108), light(122));
  EXPECT_LT(light(252), 3 * 64);  // the checker fill is a deep blue
  EXPECT_GT(p.rgb[252][2], p.rgb[252][0]);
  // The frame counter (15) is drawn over the last dialogue line (136): a warm
  // yellow, far from that off-white and apart from the speaker's gold (151).
  auto apart = [&](int a, int b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(p.rgb[a][c] - p.rgb[b][c]);
    return d;
  };
  EXPECT_GT(p.rgb[15][0], 200);
  EXPECT_GT(p.rgb[15][1] - p.rgb[15][2], 80);
  EXPECT_GT(apart(15, 136), 120);
  EXPECT_GT(apart(15, 151), 40);
}

TEST(PaletteText, MalformedSourcesAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"255 colours", Lines(255, "1 2 3\n"), "palette has 255 colours, needs 256"},
      {"257 colours", Lines(257, "1 2 3\n"), "palette line 257: more than 256 colours"},
      {"component too big", "# head\n256 0 0\n", "palette line 2: expected three components"},
      {"two components", "1 2\n", "palette line 1: expected three components"},
      {"four components", "1 2 3 4\n", "palette line 1: expected three components"},
      {"negative", "-1 2 3\n", "palette line 1: expected three components"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetPalette p;
    std::string error;
    EXPECT_EQ(ParsePaletteText(c.text, p, error), 0);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  AssetPalette p;
  std::string error;
  ASSERT_EQ(ParsePaletteText(Lines(256, "  7 8 9   # a comment\n\n"), p, error), 1) << error;
  EXPECT_EQ(p.rgb[255][2], 9);
}

class BlendTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildBlendTables(RealPalette(), table_); }
  static uint8_t At(int t, int a, int b) { return table_[size_t(t) * 65536 + size_t(a) * 256 + size_t(b)]; }
  static Bytes table_;
};
Bytes BlendTables::table_;

TEST_F(BlendTables, NeverPointAtTheKeys) {
  ASSERT_EQ(table_.size(), 262144u);
  for (size_t i = 0; i < table_.size(); ++i) ASSERT_TRUE(table_[i] != 0 && table_[i] != 255) << i;
}

TEST_F(BlendTables, AColourMixedWithItselfOrPlusBlackStaysItself) {
  for (int a = 1; a < 255; ++a) {
    for (int t = 0; t < 3; ++t) ASSERT_EQ(At(t, a, a), a) << "table " << t << " entry " << a;
    ASSERT_EQ(At(3, a, 0), a) << a;
    ASSERT_EQ(At(3, 0, a), a) << a;
  }
}

TEST_F(BlendTables, MixesAreSymmetric) {
  // 50 % is the same either way round; 25 % of b over a is 75 % of a over b.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(At(1, a, b), At(1, b, a)) << a << "," << b;
      ASSERT_EQ(At(0, a, b), At(2, b, a)) << a << "," << b;
      ASSERT_EQ(At(3, a, b), At(3, b, a)) << a << "," << b;
    }
  }
}

TEST(NearestColour, FindsEveryEntryAndAvoidsTheKeys) {
  const AssetPalette& p = RealPalette();
  for (int i = 1; i < 255; ++i) ASSERT_EQ(NearestPaletteIndex(p, p.rgb[i][0], p.rgb[i][1], p.rgb[i][2]), i);
  EXPECT_NE(NearestPaletteIndex(p, p.rgb[0][0], p.rgb[0][1], p.rgb[0][2]), 0);
  EXPECT_NE(NearestPaletteIndex(p, p.rgb[255][0], p.rgb[255][1], p.rgb[255][2]), 255);
}

}  // namespace
