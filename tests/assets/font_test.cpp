// font_test.cpp: glyph sheets compiled to the two font files and drawn back by the engine's DrawText.
#include "asset_fixtures.h"
#include "core/display.h"
#include "text/text.h"

namespace {

// Two 8 x 16 glyphs drawn as they should appear.
const char* const kGlyphA[16] = {"........", "...##...", "..#..#..", ".#....#.", ".#....#.", ".######.",
                                 ".#....#.", ".#....#.", ".#....#.", "........", "........", "........",
                                 "#.......", ".......#", "........", "########"};
// The last rows of both glyphs put ink in the corner columns and on the bottom row. A glyph
// clipped, or shifted by one column or row, would then fail the pixel check.
const char* const kGlyphZ[16] = {"#######.", "......#.", ".....#..", "....#...", "...#....", "..#.....",
                                 ".#......", "#######.", "........", "........", "........", "........",
                                 "........", "........", "........", "#......#"};

// Three 16 x 16 jamo shapes, each touching different columns so the
// even/odd interleave of the font file is exercised.
std::vector<std::string> Jamo(int seed) {
  // Each cell starts blank. A pixel is inked where 3x + 5y + seed is a multiple of 7, so each seed
  // gives a different diagonal pattern. For seed 0 that inks (0,0) and (3,1), since 9 + 5 = 14.
  // Seed 2 also fills the whole bottom row.
  std::vector<std::string> rows(16, std::string(16, '.'));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if ((x * 3 + y * 5 + seed) % 7 == 0 || (seed == 2 && y == 15)) rows[size_t(y)][size_t(x)] = '#';
  return rows;
}

// One sheet entry is the header line followed by the rows, each line ending in a newline, so
// blocks can be joined with plain string addition.
std::string Block(const std::string& header, const std::vector<std::string>& rows) {
  std::string out = header + "\n";
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

// This copies exactly 16 entries, so callers must pass a table of at least 16 rows.
std::vector<std::string> Rows(const char* const rows[16]) { return std::vector<std::string>(rows, rows + 16); }

// Zeroing the whole BackBuffer means any pixel DrawText leaves alone reads 0, which the checks use
// as the unlit value.
void ClearScreen() { std::memset(BackBuffer, 0, sizeof BackBuffer); }
// The row stride here is 640 bytes, so pixel (3,2) is byte 2 * 640 + 3 = 1283.
uint8_t At(int x, int y) { return BackBuffer[y * 640 + x]; }

// The sheet mixes a decimal code (65) with a hex one (0x7A), and opens with a ';' comment and a
// blank line. That shows the builder accepts both number forms and skips non-glyph lines.
TEST(EnglishFontCompile, GlyphsDrawAsTheSheetShowsThem) {
  const std::string sheet = "; two letters\n\n" + Block("char 65", Rows(kGlyphA)) + "\n" +
                            Block("char 0x7A", Rows(kGlyphZ));
  Bytes font;
  std::string error;
  ASSERT_EQ(BuildEnglishFont(sheet, font, error), 1) << error;
  // The font comes out at 2048 bytes although only two glyphs are given, so its size does not
  // depend on how many glyphs the sheet holds.
  ASSERT_EQ(font.size(), 2048u);
  LoadEnglishFont(font.data(), uint32_t(font.size()));
  ClearScreen();
  // Drawn at the top-left in colour 15. The check expects 'A' in columns 0..7 and 'z' in columns
  // 8..15, so each ASCII glyph advances 8 pixels.
  DrawText(0, 0, 0, 15, "Az");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char want = x < 8 ? kGlyphA[y][x] : kGlyphZ[y][x - 8];
      // Ink must come out in the drawing colour and everything else must stay at the cleared 0.
      // For example, row 15 of 'A' is all '#', so (0..7, 15) must each read 15.
      EXPECT_EQ(At(x, y), want == '#' ? 15 : 0) << x << "," << y;
    }
  }
}

TEST(HangulFontCompile, JamoComposeAsTheSheetShowsThem) {
  // 0x8861 is initial 1 (set 0) with medial 1 (set 0); 0x8862 adds final 1
  // and so takes initial set 5, medial set 2 and final set 0.
  const std::string sheet = Block("initial 0 1", Jamo(0)) + Block("medial 0 1", Jamo(1)) +
                            Block("initial 5 1", Jamo(3)) + Block("medial 2 1", Jamo(4)) +
                            Block("final 0 1", Jamo(2));
  Bytes font;
  std::string error;
  ASSERT_EQ(BuildHangulFont(sheet, font, error), 1) << error;
  // Like the English font, the Hangul font has a fixed size however few jamo cells the sheet
  // defines.
  ASSERT_EQ(font.size(), 11520u);
  LoadHangulFont(font.data(), uint32_t(font.size()));
  ClearScreen();
  // Two two-byte codes, each drawn 16 pixels wide in colour 151. The first syllable fills columns
  // 0..15 and the second fills 16..31.
  DrawText(0, 0, 0, 151, "\x88\x61\x88\x62");
  // The expected picture of each syllable is the overlay (OR) of its jamo cells. The first
  // syllable uses Jamo(0) and Jamo(1); the second uses Jamo(3), Jamo(4) and the final's Jamo(2).
  const auto a = Jamo(0), b = Jamo(1), c = Jamo(3), d = Jamo(4), e = Jamo(2);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool first = a[size_t(y)][size_t(x)] == '#' || b[size_t(y)][size_t(x)] == '#';
      const bool second = c[size_t(y)][size_t(x)] == '#' || d[size_t(y)][size_t(x)] == '#' ||
                          e[size_t(y)][size_t(x)] == '#';
      EXPECT_EQ(At(x, y), first ? 151 : 0) << x << "," << y;
      EXPECT_EQ(At(16 + x, y), second ? 151 : 0) << 16 + x << "," << y;
    }
  }
}

TEST(FontCompile, CommittedSheetsCompile) {
  struct Case {
    const char* path;
    // Both builders share this signature and return 1 on success, so one loop can drive either
    // font.
    int (*build)(const std::string&, Bytes&, std::string&);
    size_t size;
  } cases[] = {{"assets/fonts/english.txt", BuildEnglishFont, 2048}, {"assets/fonts/hangul.txt", BuildHangulFont, 11520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Bytes sheet, font;
    std::string error;
    ASSERT_EQ(ReadWholeFile(SourcePath(c.path), sheet, error), 1) << error;
    ASSERT_EQ(c.build(std::string(sheet.begin(), sheet.end()), font, error), 1) << error;
    EXPECT_EQ(font.size(), c.size);
  }
}

TEST(FontCompile, BadSheetsAreRefusedWithTheLine) {
  const std::vector<std::string> blank8(16, "........"), blank16(16, std::string(16, '.'));
  std::vector<std::string> shortRow = blank8, badInk = blank8;
  shortRow[3] = ".......";
  badInk[5] = "...x....";
  const std::string fifteen = Block("char 65", std::vector<std::string>(blank8.begin(), blank8.end() - 1));
  struct Case {
    const char* name;
    bool hangul;
    std::string sheet;
    const char* message;
  } cases[] = {
      {"rows missing", false, fifteen, "line 16: glyph ends after 15 of 16 rows"},
      {"short row", false, Block("char 65", shortRow), "line 5: row must be 8 characters"},
      {"stray mark", false, Block("char 65", badInk), "line 7: only '#' and '.' may draw a glyph"},
      {"twice", false, Block("char 65", blank8) + Block("char 0x41", blank8), "line 18: glyph \"char 0x41\" given twice"},
      {"code too high", false, Block("char 128", blank8), "line 1: bad glyph header"},
      {"not a number", false, Block("char A", blank8), "line 1: bad glyph header"},
      {"unknown header", false, Block("glyph 65", blank8), "line 1: expected a glyph header"},
      {"jamo in ASCII", false, Block("initial 0 1", blank16), "expected a glyph header"},
      {"initial set 8", true, Block("initial 8 1", blank16), "bad glyph header"},
      {"medial 22", true, Block("medial 0 22", blank16), "bad glyph header"},
      {"final 0 unused", true, Block("final 0 0", blank16), "bad glyph header"},
      {"set missing", true, Block("final 3", blank16), "bad glyph header"},
      {"8 wide jamo", true, Block("medial 1 1", blank8), "line 2: row must be 16 characters"},
      {"empty English sheet", false, "", "the sheet holds no glyph"},
      {"empty Hangul sheet", true, "", "the sheet holds no glyph"},
      {"comments and blank lines only", false, "; nothing here\n\n   \n", "the sheet holds no glyph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts non-empty. Checking that it is empty afterwards shows the builder clears
    // its output when it refuses a sheet.
    Bytes font{1};
    std::string error;
    // The builder is chosen per case, and each returns 0 on refusal. The cases also show that 128
    // is out of range for "char", and that 0x41 is caught as a duplicate of 65 after conversion.
    EXPECT_EQ((c.hangul ? BuildHangulFont : BuildEnglishFont)(c.sheet, font, error), 0);
    EXPECT_TRUE(font.empty());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
