// draw_test.cpp: the four solid-colour primitives, their corner rules and their clipping.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "gfx/avx2.h"
#include "gfx/draw.h"
#include "gfx/screen_probe.h"

namespace {

// Several DrawRect cases give the outline as overlapping edge rectangles. In the clipped right
// side case, (630, 470) is in both the top edge and the left edge, so the expected set is built by
// merging the parts.
PixelSet Union(std::initializer_list<PixelSet> parts) {
  PixelSet out;
  for (const PixelSet& p : parts) out.Merge(p);
  return out;
}

// Spelling out single pixels is how the FillChecker cases state their scattered expected sets.
PixelSet Points(std::initializer_list<std::pair<int, int>> pts) { return PixelSet(pts); }

// Each case draws with colour 0x5F on a screen cleared to 0. `expected` is the complete set of
// pixels that must differ from 0 afterwards.
struct PrimitiveCase {
  const char* name;
  std::function<void()> draw;
  PixelSet expected;
};

// The INT_MIN/INT_MAX cases must still clip to the screen. The colour-high-bits case passes 0x15F
// and expects 0x5F, so only the low byte reaches a pixel. FillChecker with x1 > x2 or y1 > y2
// draws nothing, while FillRect, DrawVLine and DrawRect accept reversed ends. DrawRect(-5, -5,
// 700, 3) leaves only its bottom row: the top row and both sides fall off screen.
TEST(PrimitivesTest, DrawExactlyTheListedPixels) {
  // The colour every case draws with, checked pixel by pixel below.
  const int c = 0x5F;
  const PrimitiveCase cases[] = {
      {"FillRect single pixel", [] { FillRect(10, 10, 10, 10, 0x5F); }, Points({{10, 10}})},
      {"FillRect reversed corners", [] { FillRect(20, 5, 10, 1, 0x5F); }, RectPixels(10, 1, 20, 5)},
      {"FillRect past the right", [] { FillRect(600, 0, 700, 0, 0x5F); }, RectPixels(600, 0, 639, 0)},
      {"FillRect past the left", [] { FillRect(-5, 0, 3, 0, 0x5F); }, RectPixels(0, 0, 3, 0)},
      {"FillRect whole screen", [] { FillRect(-10, -10, 700, 500, 0x5F); }, RectPixels(0, 0, 639, 479)},
      {"FillRect off screen", [] { FillRect(640, 0, 700, 10, 0x5F); }, {}},
      {"FillRect above", [] { FillRect(0, -9, 10, -1, 0x5F); }, {}},
      {"FillRect extreme ends", [] { FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0x5F); },
       RectPixels(0, 0, 639, 479)},
      {"FillRect colour high bits", [] { FillRect(1, 1, 2, 1, 0x15F); }, RectPixels(1, 1, 2, 1)},
      {"DrawVLine top clip", [] { DrawVLine(5, -3, 2, 0x5F); }, RectPixels(5, 0, 5, 2)},
      {"DrawVLine bottom clip", [] { DrawVLine(5, 470, 490, 0x5F); }, RectPixels(5, 470, 5, 479)},
      {"DrawVLine reversed ends", [] { DrawVLine(7, 9, 4, 0x5F); }, RectPixels(7, 4, 7, 9)},
      {"DrawVLine off right", [] { DrawVLine(640, 0, 10, 0x5F); }, {}},
      {"DrawVLine off left", [] { DrawVLine(-1, 0, 10, 0x5F); }, {}},
      {"DrawVLine extreme ends", [] { DrawVLine(3, INT_MAX, INT_MIN, 0x5F); }, RectPixels(3, 0, 3, 479)},
      {"DrawRect outline", [] { DrawRect(0, 0, 9, 4, 0x5F); },
       Union({RectPixels(0, 0, 9, 0), RectPixels(0, 4, 9, 4), RectPixels(0, 1, 0, 3), RectPixels(9, 1, 9, 3)})},
      {"DrawRect one row", [] { DrawRect(3, 6, 8, 6, 0x5F); }, RectPixels(3, 6, 8, 6)},
      {"DrawRect reversed x", [] { DrawRect(9, 0, 0, 4, 0x5F); },
       Union({RectPixels(0, 0, 9, 0), RectPixels(0, 4, 9, 4), RectPixels(0, 1, 0, 3), RectPixels(9, 1, 9, 3)})},
      {"DrawRect clipped", [] { DrawRect(-5, -5, 700, 3, 0x5F); },
       Union({RectPixels(0, 3, 639, 3)})},
      {"DrawRect clipped right side", [] { DrawRect(630, 470, 639, 500, 0x5F); },
       Union({RectPixels(630, 470, 639, 470), RectPixels(630, 470, 630, 479), RectPixels(639, 470, 639, 479)})},
      {"FillChecker 4x2", [] { FillChecker(0, 0, 3, 1, 0x5F); }, Points({{0, 0}, {2, 0}, {1, 1}, {3, 1}})},
      {"FillChecker one column", [] { FillChecker(0, 0, 0, 1, 0x5F); }, Points({{0, 0}})},
      {"FillChecker phase tied to x1", [] { FillChecker(5, 7, 8, 9, 0x5F); },
       Points({{5, 7}, {7, 7}, {6, 8}, {8, 8}, {5, 9}, {7, 9}})},
      {"FillChecker y1 > y2", [] { FillChecker(0, 5, 10, 4, 0x5F); }, {}},
      {"FillChecker x1 > x2", [] { FillChecker(10, 0, 5, 3, 0x5F); }, {}},
      {"FillChecker clipped left keeps phase", [] { FillChecker(-3, -1, 2, 1, 0x5F); },
       Points({{0, 0}, {2, 0}, {1, 1}})},
      {"FillChecker clipped right and bottom", [] { FillChecker(636, 477, 700, 600, 0x5F); },
       Points({{636, 477}, {638, 477}, {637, 478}, {639, 478}, {636, 479}, {638, 479}})},
      {"FillChecker extreme", [] { FillChecker(INT_MIN, INT_MIN + 1, INT_MIN + 3, INT_MIN + 2, 0x5F); }, {}},
  };
  // Each case starts from a black screen, so no pixel is left over from the case before it.
  for (const PrimitiveCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    ClearScreen(0);
    pc.draw();
    // The set comparison catches stray pixels and missing pixels in one check.
    EXPECT_EQ(ChangedPixels(0), pc.expected);
    // The set check only proves these pixels are non-zero; this also checks they hold the drawn
    // colour.
    for (const auto& p : pc.expected.List()) ASSERT_EQ(ScreenAt(p.first, p.second), c);
  }
}

TEST(PrimitivesTest, FillCheckerOverWholeScreenIsAParityPattern) {
  ClearScreen(0);
  // The rectangle extends one pixel beyond every screen edge, so clipping happens on all four
  // sides while the phase still follows x1 = -1.
  FillChecker(-1, -1, 640, 480, 9);
  // Row y is row r = y + 1 of the rectangle and starts at x1 + r mod 2, which
  // has the parity of y: the set pixels are those with x + y even.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(ScreenAt(x, y), ((x + y) & 1) ? 0 : 9) << x << "," << y;
  }
}

TEST(PrimitivesTest, FillCheckerKeepsTheSceneBetweenItsPixels) {
  // Every start parity and width around the 8-, 16- and 32-pixel steps,
  // with and without the AVX2 loop, over a pattern that must survive in the
  // left-out pixels and around the box.
  for (bool avx2 : {true, false}) {
    // The flag is global. It is set before each pass and restored at the end.
    GfxAvx2Allowed = avx2;
    for (int x1 = 0; x1 < 10; ++x1) {
      for (int x2 = x1; x2 < x1 + 80; ++x2) {
        // The first three rows get values 1..7, never 0 or 200, so any missed pixel or stray write
        // shows up as a mismatch.
        for (int i = 0; i < 3 * kScreenWidth; ++i) BackBuffer[i] = static_cast<uint8_t>(i % 7 + 1);
        // Only rows 0 and 1 are filled; row 2 must come through untouched.
        FillChecker(x1, 0, x2, 1, 200);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 100; ++x) {
            // In row y, ink falls where x - x1 - y is even. For example, with x1 = 3, row 0 is
            // inked at 3, 5, 7 and row 1 at 4, 6, 8.
            const bool inked = y < 2 && x >= x1 && x <= x2 && ((x - x1 - y) & 1) == 0;
            const int i = y * kScreenWidth + x;
            ASSERT_EQ(ScreenAt(x, y), inked ? 200 : i % 7 + 1)
                << x1 << ".." << x2 << " at " << x << "," << y << (avx2 ? "" : " without AVX2");
          }
        }
      }
    }
  }
  // Later tests run with AVX2 allowed again.
  GfxAvx2Allowed = true;
}

}  // namespace
