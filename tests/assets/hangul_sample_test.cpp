// hangul_sample_test.cpp: the real Hangul font compiled from its sheet composes every syllable
// legibly, and a sample line drawn with DrawText lands in the BackBuffer (saved as a PNG).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "asset_fixtures.h"
#include "kvasset.h"
#include "core/display.h"
#include "text/text.h"
#if defined(KV_HAVE_PNG_WRITER)
#include "../../tools/kvscene/png_writer.h"
#endif

namespace {

using Cell = std::vector<std::string>;  // 16 rows of 16 '#'/'.'
using JamoKey = std::tuple<std::string, int, int>;

// The engine's rules for which shape set each jamo takes (by medial, initial and medial index).
const int kInitialSetNoFinal[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
const int kInitialSetWithFinal[22] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};
const int kMedialSetNoFinal[20] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
const int kMedialSetWithFinal[20] = {0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};
const int kFinalSetByMedial[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};
// Johab field of each medial index 1..21 (fields 0-2, 8-9, 16-17, 24-25, 30-31 are unused).
const int kMedialField[22] = {0, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};

std::string ReadText(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string out;
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// The sheet read on its own terms: "group set index" then 16 rows, ';' comments.
std::map<JamoKey, Cell> ParseSheet(const std::string& text) {
  std::map<JamoKey, Cell> glyphs;
  std::istringstream in(text);
  std::string line;
  Cell* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string group;
    int set = 0, index = 0;
    if ((line[0] == 'i' || line[0] == 'm' || line[0] == 'f') && (words >> group >> set >> index)) {
      current = &glyphs[JamoKey(group, set, index)];
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return glyphs;
}

struct Syllable {
  int initial, medial, final;  // jamo indices; final 0 = none
};

// Unicode precomposed syllable number (0..11171) to its three jamo indices.
Syllable FromSyllableNumber(int n) { return {n / 588 + 1, (n / 28) % 21 + 1, n % 28}; }

// Johab code: bit 15, then initial, medial and final fields of five bits each.
int JohabCode(const Syllable& s) {
  const int initialField = s.initial + 1;
  const int finalField = s.final == 0 ? 1 : (s.final <= 16 ? s.final + 1 : s.final + 2);
  return 0x8000 | initialField << 10 | kMedialField[s.medial] << 5 | finalField;
}

struct Parts {
  const Cell* initial;
  const Cell* medial;
  const Cell* final;  // null without a final
};

class HangulFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::string(KV_SOURCE_DIR) + "/assets/fonts/";
    const std::string hangulSheet = ReadText(dir + "hangul.txt");
    const std::string englishSheet = ReadText(dir + "english.txt");
    ASSERT_FALSE(hangulSheet.empty());
    ASSERT_FALSE(englishSheet.empty());
    Bytes hangul, english;
    std::string error;
    ASSERT_TRUE(BuildHangulFont(hangulSheet, hangul, error)) << error;
    ASSERT_TRUE(BuildEnglishFont(englishSheet, english, error)) << error;
    LoadHangulFont(hangul.data(), static_cast<uint32_t>(hangul.size()));
    LoadEnglishFont(english.data(), static_cast<uint32_t>(english.size()));
    sheet_ = ParseSheet(hangulSheet);
  }

  Parts PartsOf(const Syllable& s) {
    const bool hasFinal = s.final != 0;
    const int initialSet = hasFinal ? kInitialSetWithFinal[s.medial] : kInitialSetNoFinal[s.medial];
    const int medialSet = hasFinal ? kMedialSetWithFinal[s.initial] : kMedialSetNoFinal[s.initial];
    Parts p;
    p.initial = &sheet_[JamoKey("initial", initialSet, s.initial)];
    p.medial = &sheet_[JamoKey("medial", medialSet, s.medial)];
    p.final = hasFinal ? &sheet_[JamoKey("final", kFinalSetByMedial[s.medial], s.final)] : nullptr;
    return p;
  }

  std::map<JamoKey, Cell> sheet_;
};

bool Ink(const Cell* c, int x, int y) {
  return c != nullptr && y >= 0 && y < 16 && x >= 0 && x < 16 && y < static_cast<int>(c->size()) &&
         x < static_cast<int>((*c)[y].size()) && (*c)[y][x] == '#';
}

bool Expected(const Parts& p, int x, int y) { return Ink(p.initial, x, y) || Ink(p.medial, x, y) || Ink(p.final, x, y); }

// True when some ink pixel of a is the same as, or a side neighbour of, an ink pixel of b.
bool Touch(const Cell* a, const Cell* b) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (Ink(a, x, y) && (Ink(b, x, y) || Ink(b, x - 1, y) || Ink(b, x + 1, y) || Ink(b, x, y - 1) || Ink(b, x, y + 1)))
        return true;
  return false;
}

bool Empty(const Cell* c) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (Ink(c, x, y)) return false;
  return true;
}

// The composed glyph, read back through the interleaved row layout of the font file.
bool GlyphPixel(int x, int y) { return (GlyphBuffer[2 * y + (x & 1)] >> (7 - x / 2)) & 1; }

TEST_F(HangulFontTest, EverySyllableComposesFromItsSetsWithSeparateJamo) {
  int wrong = 0, touching = 0, blank = 0;
  for (int n = 0; n < 11172; ++n) {
    const Syllable s = FromSyllableNumber(n);
    const Parts p = PartsOf(s);
    if (Empty(p.initial) || Empty(p.medial) || (p.final != nullptr && Empty(p.final))) ++blank;
    if (Touch(p.initial, p.medial) || Touch(p.initial, p.final) || Touch(p.medial, p.final)) ++touching;
    const int code = JohabCode(s);
    ComposeHangulGlyph(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (GlyphPixel(x, y) != Expected(p, x, y)) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from the sheet's jamo";
  EXPECT_EQ(touching, 0) << "syllables whose jamo run into each other";
  EXPECT_EQ(blank, 0) << "syllables missing a jamo glyph";
}

TEST_F(HangulFontTest, SampleLinesDrawnWithDrawTextMatchTheSheetAndAreSaved) {
  struct Line {
    std::vector<int> chars;  // Unicode: ASCII, or precomposed syllables drawn as Johab
    int colour;
  };
  // 한국어 눈이 온다 / 겨울 숲속의 오두막 / 퀠드락스: 눈길을 따라 오세요
  const std::vector<Line> lines = {
      {{0xD55C, 0xAD6D, 0xC5B4, ' ', 0xB208, 0xC774, ' ', 0xC628, 0xB2E4}, 136},
      {{0xACA8, 0xC6B8, ' ', 0xC232, 0xC18D, 0xC758, ' ', 0xC624, 0xB450, 0xB9C9}, 15},
      {{0xD020, 0xB4DC, 0xB77D, 0xC2A4, ':', ' ', 0xB208, 0xAE38, 0xC744, ' ', 0xB530, 0xB77C, ' ', 0xC624,
        0xC138, 0xC694},
       151},
  };
  const uint8_t backdrop = 12;  // night blue
  for (uint8_t& px : BackBuffer) px = backdrop;
  const int x0 = 24, y0 = 40, lineStep = 24;
  DrawText(x0, 12, 0, 136, "%s", "Hangul sample: DrawText, Johab, 16 x 16");
  for (size_t li = 0; li < lines.size(); ++li) {
    std::string text;
    for (int c : lines[li].chars) {
      if (c < 0x80) {
        text += static_cast<char>(c);
        continue;
      }
      const int code = JohabCode(FromSyllableNumber(c - 0xAC00));
      text += static_cast<char>(code >> 8);
      text += static_cast<char>(code & 0xFF);
    }
    const int y = y0 + static_cast<int>(li) * lineStep;
    DrawText(x0, y, 0, lines[li].colour, "%s", text.c_str());
    int x = x0;
    for (int c : lines[li].chars) {
      if (c < 0x80) {
        x += 8;
        continue;
      }
      const Parts p = PartsOf(FromSyllableNumber(c - 0xAC00));
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
          const uint8_t want = Expected(p, gx, gy) ? static_cast<uint8_t>(lines[li].colour) : backdrop;
          ASSERT_EQ(BackBuffer[(y + gy) * kScreenWidth + x + gx], want) << "line " << li << " at " << gx << "," << gy;
        }
      x += 16;
    }
  }
#if defined(KV_HAVE_PNG_WRITER)
  // The screenshot of the sample: the BackBuffer in the game's palette.
  AssetPalette palette;
  std::string error;
  ASSERT_TRUE(LoadPaletteFile(std::string(KV_SOURCE_DIR) + "/assets/palette/palette.txt", palette, error)) << error;
  // Saved where KV_HANGUL_SAMPLE_PNG says (the showcase script), else in a
  // temporary folder of this test's own.
  const char* wanted = std::getenv("KV_HANGUL_SAMPLE_PNG");
  TempFile scratch("hangul-sample.png");
  const std::string out = wanted && *wanted ? std::string(wanted) : scratch.path;
  ASSERT_EQ(WriteIndexedPng(out.c_str(), BackBuffer, kScreenWidth, kScreenHeight, palette.rgb), 1);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[8] = {};
  EXPECT_EQ(std::fread(magic, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(magic[1], 'P');
#endif
}

}  // namespace
