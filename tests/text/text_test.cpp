// text_test.cpp: font loading, Johab glyph composition, the five glyph effects and clipped text drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/screen_probe.h"
#include "gfx/draw.h"
#include "text/text.h"

namespace {

constexpr int kMedials = 5120;
constexpr int kFinals = 7936;

int InitialAt(int set, int index) { return (set * 20 + index) * 32; }
int MedialAt(int set, int index) { return kMedials + (set * 22 + index) * 32; }
int FinalAt(int set, int index) { return kFinals + (set * 28 + index) * 32; }

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(EnglishFont, 0, sizeof EnglishFont);
    std::memset(HangulFont, 0, sizeof HangulFont);
    ClearScreen(0);
  }
  // An 8 x 16 glyph given as 16 row bytes.
  static void SetAscii(uint8_t ch, const std::vector<uint8_t>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) EnglishFont[ch * 16 + r] = rows[r];
  }
  static void FillAscii(uint8_t ch, uint8_t row) { std::memset(EnglishFont + ch * 16, row, 16); }
  // Pseudo-random font bytes, so every jamo glyph is distinct.
  static void ScrambleHangul() {
    uint32_t s = 7;
    for (uint8_t& b : HangulFont) {
      s = s * 1103515245u + 12345u;
      b = static_cast<uint8_t>(s >> 16);
    }
  }
};

TEST_F(TextTest, LoadersRefuseShortMembersAndKeepTheFont) {
  std::vector<uint8_t> member(kHangulFontSize + 4, 0xA5);
  struct Case {
    uint32_t size;
    bool loads;
  } cases[] = {{0, false}, {kEnglishFontSize - 1, false}, {kEnglishFontSize, true}, {kHangulFontSize - 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::memset(EnglishFont, 0, sizeof EnglishFont);
    LoadEnglishFont(member.data(), c.size);
    EXPECT_EQ(EnglishFont[0], c.loads ? 0xA5 : 0);
    EXPECT_EQ(EnglishFont[kEnglishFontSize - 1], c.loads ? 0xA5 : 0);
  }
  struct HCase {
    uint32_t size;
    bool loads;
  } hcases[] = {{0, false}, {kEnglishFontSize, false}, {kHangulFontSize - 1, false}, {kHangulFontSize, true},
                {kHangulFontSize + 4, true}};
  for (const HCase& c : hcases) {
    SCOPED_TRACE(c.size);
    std::memset(HangulFont, 0, sizeof HangulFont);
    LoadHangulFont(member.data(), c.size);
    EXPECT_EQ(HangulFont[0], c.loads ? 0xA5 : 0);
    EXPECT_EQ(HangulFont[kFinals], c.loads ? 0xA5 : 0);
    EXPECT_EQ(HangulFont[kHangulFontSize - 1], c.loads ? 0xA5 : 0);
  }
  // A null member is refused like a short one.
  LoadEnglishFont(nullptr, 5000);
  LoadHangulFont(nullptr, 20000);
  EXPECT_EQ(EnglishFont[5], 0xA5);
  EXPECT_EQ(HangulFont[5], 0xA5);
}

TEST_F(TextTest, AsciiGlyphsSitSideBySide) {
  SetAscii('A', {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
  SetAscii('B', {0x40});
  DrawText(0, 0, 0, 15, "AB");
  PixelSet want = RectPixels(0, 15, 7, 15);
  want.insert({{0, 0}, {7, 1}, {9, 0}});
  EXPECT_EQ(ChangedPixels(0), want);
  for (const auto& p : want.List()) EXPECT_EQ(ScreenAt(p.first, p.second), 15);
}

TEST_F(TextTest, FormattingEmptyTextAndControlBytes) {
  FillAscii('7', 0x80);
  FillAscii('\n', 0x01);
  DrawText(0, 0, 0, 3, "%s", "");
  EXPECT_TRUE(ChangedPixels(0).empty());
  DrawText(10, 20, 0, 3, "%d\n", 7);  // "7" then glyph 10, no line break
  PixelSet want = RectPixels(10, 20, 10, 35);
  AddRect(want, 25, 20, 25, 35);
  EXPECT_EQ(ChangedPixels(0), want);
}

TEST_F(TextTest, TextIsCutAt99Characters) {
  FillAscii('A', 0x80);
  std::string longText(150, 'A');
  // Character k lands at x = -8 * 98 + 8k: character 98 (the 99th) at 0,
  // a 100th would be at 8.
  DrawText(-8 * 98, 0, 0, 4, "%s", longText.c_str());
  EXPECT_EQ(ChangedPixels(0), RectPixels(0, 0, 0, 15));
}

TEST_F(TextTest, JohabSyllablesComposeFromTheListedJamoSets) {
  ScrambleHangul();
  struct Case {
    const char* name;
    uint8_t b0, b1;
    std::vector<int> parts;  // font offsets ORed together
  } cases[] = {
      {"0x8861 initial g, medial a", 0x88, 0x61, {InitialAt(0, 1), MedialAt(0, 1)}},
      {"0x8862 with final g", 0x88, 0x62, {InitialAt(5, 1), MedialAt(2, 1), FinalAt(0, 1)}},
      {"0x8441 fill code", 0x84, 0x41, {}},
      {"0xB000 lone lead byte: initial 11 only", 0xB0, 0x00, {InitialAt(0, 11)}},
      // 0xD3BD: fields 20, 29, 29 -> initial 19 (h), medial 21 (i), final 27 (h).
      {"0xD3BD last jamo of each kind", 0xD3, 0xBD, {InitialAt(5, 19), MedialAt(3, 21), FinalAt(1, 27)}},
      // 0xB4F4: fields 13, 7, 20 -> initial 12 (ng), medial 5 (e), final 18 (bs).
      {"0xB4F4 medial e with final", 0xB4, 0xF4, {InitialAt(5, 12), MedialAt(3, 5), FinalAt(1, 18)}},
      // 0x8BA1: fields 2, 29, 1 -> initial 1, medial 21 (i), no final.
      {"0x8BA1 medial i without final", 0x8B, 0xA1, {InitialAt(0, 1), MedialAt(0, 21)}},
      // 0xC5A5: fields 17, 13, 5 -> initial 16 (k), medial 9 (o), final 4 (n).
      {"0xC5A5 initial k, medial o, final n", 0xC5, 0xA5, {InitialAt(6, 16), MedialAt(2, 9), FinalAt(3, 4)}},
      {"0xC5A1 the same without final", 0xC5, 0xA1, {InitialAt(1, 16), MedialAt(0, 9)}},
      // 0xD2A1: fields 20, 21, 1 -> initial 19 (h), medial 15 (wo), no final.
      {"0xD2A1 medial wo", 0xD2, 0xA1, {InitialAt(4, 19), MedialAt(1, 15)}},
      // Unused fields map to no jamo: medial field 8, final field 18.
      {"0x8901 unused medial field", 0x89, 0x01, {InitialAt(0, 1)}},
      {"0x8872 unused final field", 0x88, 0x72, {InitialAt(0, 1), MedialAt(0, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(GlyphBuffer, 0xCC, sizeof GlyphBuffer);
    ComposeHangulGlyph(c.b0, c.b1);
    uint8_t want[32] = {};
    for (int off : c.parts) {
      for (int k = 0; k < 32; ++k) want[k] |= HangulFont[off + k];
    }
    EXPECT_EQ(0, std::memcmp(GlyphBuffer, want, 32));
  }
}

TEST_F(TextTest, HangulRowsInterleaveEvenAndOddColumns) {
  // Initial glyph (0, 1) used by 0x8861: row 0 bytes 0x80, 0x80 -> columns 0, 1;
  // row 1 bytes 0x01, 0x01 -> columns 14, 15; row 2 byte 0x40 -> column 2.
  uint8_t* g = HangulFont + InitialAt(0, 1);
  g[0] = 0x80;
  g[1] = 0x80;
  g[2] = 0x01;
  g[3] = 0x01;
  g[4] = 0x40;
  DrawText(100, 50, 0, 7, "\x88\x61" "A");  // 'A' is blank here
  EXPECT_EQ(ChangedPixels(0), PixelSet({{100, 50}, {101, 50}, {114, 51}, {115, 51}, {102, 52}}));
  // The fill code draws nothing but still advances 16 pixels.
  ClearScreen(0);
  FillAscii('A', 0x80);
  DrawText(0, 0, 0, 7, "\x84\x41" "A");
  EXPECT_EQ(ChangedPixels(0), RectPixels(16, 0, 16, 15));
}

TEST_F(TextTest, LoneLeadByteEndsTheText) {
  uint8_t* g = HangulFont + InitialAt(0, 11);
  g[0] = 0xFF;  // even columns of row 0
  FillAscii('A', 0xFF);
  DrawText(8, 0, 0, 9, "A\xB0");
  PixelSet want = RectPixels(8, 0, 15, 15);
  for (int k = 0; k < 8; ++k) want.insert({16 + 2 * k, 0});
  EXPECT_EQ(ChangedPixels(0), want);
}

struct EffectCase {
  const char* name;
  int flags;
  std::vector<std::pair<int, int>> pixels;  // (column, row) relative to the glyph
};

TEST_F(TextTest, AsciiEffectsOnOnePixel) {
  SetAscii('x', {0x00, 0x10});  // one pixel: column 3, row 1
  const EffectCase cases[] = {
      {"none", 0, {{3, 1}}},
      {"outline", TextOutline, {{2, 1}, {4, 1}, {3, 0}, {3, 2}}},
      {"shadow", TextShadow, {{4, 1}, {3, 2}}},
      {"bold", TextBold, {{2, 1}, {3, 1}}},
      // Shadow first, then bold widens the shadow to the left.
      {"shadow + bold", TextShadow | TextBold, {{4, 1}, {3, 1}, {3, 2}, {2, 2}}},
      // Outline first, then bold.
      {"outline + bold", TextOutline | TextBold, {{2, 1}, {4, 1}, {3, 0}, {3, 2}, {1, 1}, {3, 1}, {2, 0}, {2, 2}}},
      // Underline comes after outline, so row 15 stays full.
      {"outline + underline", TextOutline | TextUnderline,
       {{2, 1}, {4, 1}, {3, 0}, {3, 2}, {0, 15}, {1, 15}, {2, 15}, {3, 15}, {4, 15}, {5, 15}, {6, 15}, {7, 15}}},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(0);
    DrawText(20, 30, c.flags, 5, "x");
    PixelSet want;
    for (const auto& p : c.pixels) want.insert({20 + p.first, 30 + p.second});
    EXPECT_EQ(ChangedPixels(0), want);
  }
}

TEST_F(TextTest, EffectsAtTheGlyphEdgesLoseWhatShiftsOut) {
  struct ByteCase {
    const char* name;
    int flags;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> want;
  } cases[] = {
      {"bold 0x81", TextBold, {0x81}, {0x83}},
      {"outline corner pixel", TextOutline, {0x80}, {0x40, 0x80}},
      {"outline bottom-right pixel", TextOutline,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02}},
      {"shadow of the bottom row", TextShadow,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
       {}},
      {"underline", TextUnderline, {0x18}, {0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(EnglishFont + 'g' * 16, 0, 16);
    SetAscii('g', c.rows);
    ClearScreen(0);
    DrawText(0, 0, c.flags, 1, "g");
    PixelSet want;
    for (size_t r = 0; r < c.want.size(); ++r) {
      for (int k = 0; k < 8; ++k) {
        if (c.want[r] & (0x80 >> k)) want.insert({k, static_cast<int>(r)});
      }
    }
    EXPECT_EQ(ChangedPixels(0), want);
  }
}

TEST_F(TextTest, HangulEffectsStepTwoColumnsAndUnderlineRow14) {
  // Initial glyph (0, 1): one pixel at column 5 (odd byte, bit 0x20 -> k = 2), row 3.
  HangulFont[InitialAt(0, 1) + 2 * 3 + 1] = 0x20;
  const EffectCase cases[] = {
      {"none", 0, {{5, 3}}},
      {"outline", TextOutline, {{3, 3}, {7, 3}, {5, 2}, {5, 4}}},
      {"shadow", TextShadow, {{7, 3}, {5, 4}}},
      {"bold", TextBold, {{3, 3}, {5, 3}}},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(0);
    DrawText(40, 40, c.flags, 5, "\x88\x61");
    PixelSet want;
    for (const auto& p : c.pixels) want.insert({40 + p.first, 40 + p.second});
    EXPECT_EQ(ChangedPixels(0), want);
  }
  ClearScreen(0);
  DrawText(40, 40, TextUnderline, 5, "\x88\x61");
  PixelSet want = RectPixels(40, 54, 55, 54);
  want.insert({45, 43});
  EXPECT_EQ(ChangedPixels(0), want);
  // Without any font, underline still draws its row.
  std::memset(HangulFont, 0, sizeof HangulFont);
  ClearScreen(0);
  DrawText(0, 0, TextUnderline, 5, "\x88\x61" "a");
  want = RectPixels(0, 14, 15, 14);
  AddRect(want, 16, 15, 23, 15);
  EXPECT_EQ(ChangedPixels(0), want);
}

TEST_F(TextTest, GradientColoursRowsAndWraps) {
  FillAscii('A', 0x80);
  std::memset(HangulFont + InitialAt(0, 1), 0x80, 32);  // columns 0 and 1 of every row
  DrawText(0, 0, TextGradient, 250, "A\x88\x61");
  for (int r = 0; r < 16; ++r) {
    uint8_t want = static_cast<uint8_t>((250 + r) % 256);
    EXPECT_EQ(ScreenAt(0, r), want) << r;
    EXPECT_EQ(ScreenAt(8, r), want) << r;
    EXPECT_EQ(ScreenAt(9, r), want) << r;
  }
  EXPECT_EQ(ScreenAt(0, 15), 9);
  EXPECT_EQ(ScreenAt(8, 15), 9);
  // The colour argument keeps only its low 8 bits.
  ClearScreen(0);
  DrawText(0, 0, 0, 0x107, "A");
  EXPECT_EQ(ScreenAt(0, 0), 7);
}

TEST_F(TextTest, EveryPixelIsClippedByItself) {
  FillAscii('A', 0xFF);
  std::memset(HangulFont + InitialAt(0, 1), 0xFF, 32);
  struct Case {
    const char* name;
    int x, y;
    const char* text;
    PixelSet want;
  } cases[] = {
      {"ASCII at x = 636", 636, 0, "A", RectPixels(636, 0, 639, 15)},
      {"ASCII filling the bottom-right corner", 632, 464, "A", RectPixels(632, 464, 639, 479)},
      {"ASCII one row past the bottom", 632, 465, "A", RectPixels(632, 465, 639, 479)},
      {"Hangul at x = -4", -4, 0, "\x88\x61", RectPixels(0, 0, 11, 15)},
      {"ASCII at y = 470", 0, 470, "A", RectPixels(0, 470, 7, 479)},
      {"ASCII at y = -10", 0, -10, "A", RectPixels(0, 0, 7, 5)},
      {"second glyph enters at the left", -12, 0, "AA", RectPixels(0, 0, 3, 15)},
      {"bottom-right corner", 632, 464, "\x88\x61", RectPixels(632, 464, 639, 479)},
      {"right half cut at the last pixel", 628, 464, "\x88\x61", RectPixels(628, 464, 639, 479)},
      {"far off", -2147483647, 2147483000, "AAAA", {}},
      {"far right", 2147483600, 0, "AAAAAAAAAAAAAAAAAAAA", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(0);
    DrawText(c.x, c.y, 0, 200, "%s", c.text);
    EXPECT_EQ(ChangedPixels(0), c.want);
  }
}

// Whole runs of ASCII glyphs are drawn row by row across the run; the
// picture must be the one of drawing each glyph's pixels by itself, at every
// position near the screen's edges, with and without the gradient, with
// Hangul syllables (an empty font here, so they only advance 16 pixels)
// breaking the runs.
TEST_F(TextTest, AsciiRunsDrawLikeOneGlyphAtATime) {
  uint32_t seed = 99;
  for (uint8_t& b : EnglishFont) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const char* texts[] = {"A", "AB", "abcdefghijklmnopqrstuvwxyzABCDEFG", "x\x88\x61yz", "\x88\x61pq\x88\x61rst",
                         "MAINLOOP 16ms %100.0"};
  const int xs[] = {-300, -17, -8, -7, -1, 0, 1, 7, 100, 370, 376, 377, 600, 625, 631, 632, 633, 639, 640};
  const int ys[] = {-16, -15, -1, 0, 1, 200, 463, 464, 465, 479, 480};
  const int flagSets[] = {0, TextGradient, 0x40};  // 0x40: an unused bit, no effect
  static uint8_t want[480][640];
  for (const char* text : texts) {
    for (int x : xs) {
      for (int y : ys) {
        for (int flags : flagSets) {
          ClearScreen(3);
          std::memset(want, 3, sizeof want);
          int64_t px = x;
          for (const char* p = text; *p != '\0';) {
            const uint8_t ch = static_cast<uint8_t>(*p);
            if (ch >= 0x80) {
              p += 2;
              px += 16;
              continue;
            }
            for (int r = 0; r < 16; ++r) {
              for (int k = 0; k < 8; ++k) {
                const int64_t cx = px + k, cy = static_cast<int64_t>(y) + r;
                if (!(EnglishFont[ch * 16 + r] & (0x80 >> k)) || cx < 0 || cx >= 640 || cy < 0 || cy >= 480) continue;
                want[cy][cx] = static_cast<uint8_t>((flags & TextGradient) ? 200 + r : 200);
              }
            }
            ++p;
            px += 8;
          }
          DrawText(x, y, flags, 200, "%s", text);
          int wrong = 0;
          for (int row = 0; row < 480; ++row) {
            for (int col = 0; col < 640; ++col) wrong += ScreenAt(col, row) != want[row][col];
          }
          ASSERT_EQ(wrong, 0) << text << " at (" << x << ", " << y << ") flags " << flags;
        }
      }
    }
  }
}

// A boxed line is the box filled and then the text drawn on it, at every
// place: wholly on the screen (one pass), cut at an edge, empty, or with a
// Hangul byte (both the ordinary way).
TEST_F(TextTest, BoxedTextIsTheBoxThenTheText) {
  uint32_t seed = 3;
  for (uint8_t& b : EnglishFont) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  ScrambleHangul();
  const char* texts[] = {"", "A", "MAINLOOP 16ms %100.0", "DRAW SAY ILLERST 0ms %0.0", "x\x88\x61y"};
  const int places[][2] = {{20, 100}, {68, 276}, {0, 0}, {-1, 5}, {5, -1}, {0, 463}, {0, 464}, {471, 10},
                           {472, 10}, {631, 0}, {639, 479}, {-100, -100}, {700, 500}};
  static uint8_t want[kScreenWidth * kScreenHeight];
  for (const char* text : texts) {
    for (const auto& p : places) {
      for (int background = 0; background < 2; ++background) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\" at " << p[0] << "," << p[1]);
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) BackBuffer[i] = static_cast<uint8_t>(background ? i * 7 : 9);
        const int length = static_cast<int>(std::strlen(text));
        std::memset(GlyphBuffer, 0xEE, sizeof GlyphBuffer);
        FillRect(p[0], p[1], p[0] + 8 * length, p[1] + 16, 1);
        DrawText(p[0], p[1], 0, 0, "%s", text);
        std::memcpy(want, BackBuffer, sizeof want);
        uint8_t wantGlyph[32];
        std::memcpy(wantGlyph, GlyphBuffer, sizeof wantGlyph);
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) BackBuffer[i] = static_cast<uint8_t>(background ? i * 7 : 9);
        std::memset(GlyphBuffer, 0xEE, sizeof GlyphBuffer);
        DrawBoxedText(p[0], p[1], 0, 1, text);
        int wrong = 0;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) wrong += BackBuffer[i] != want[i];
        ASSERT_EQ(wrong, 0);
        ASSERT_EQ(std::memcmp(GlyphBuffer, wantGlyph, sizeof wantGlyph), 0);
      }
    }
  }
}

}  // namespace
