// windows_test.cpp: status window gauges and labels, say box layout and the next-line marker cycle.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "text/text.h"
#include "world/windows.h"
#include "world_fixture.h"

using namespace worldfix;

namespace {

constexpr uint8_t kPicture = 7, kFace = 8, kMarkerBase = 200, kIllustration = 77, kBoxSprite = 33;

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> solid(kEnglishFontSize, 0xFF);  // every glyph a solid 8 x 16 block
    LoadEnglishFont(solid.data(), static_cast<uint32_t>(solid.size()));
    LoadBank(2, {{1, 1, kPicture}});
    LoadBank(5, {{1, 1, kFace}});
    std::vector<FrameSpec> marker;
    for (int i = 0; i < 6; ++i) marker.push_back({1, 1, static_cast<uint8_t>(kMarkerBase + i)});
    LoadBank(6, marker);
    LoadBank(7, {{1, 1, kIllustration}});
    LoadBank(4, {{620, 120, kBoxSprite}});
    InitStatuWindow();
    InitSayWindow();
    std::memset(BackBuffer, 0, sizeof BackBuffer);
  }
  void TearDown() override {
    InitStatuWindow();
    std::memset(EnglishFont, 0, sizeof EnglishFont);
  }
};

struct Gauge {
  int32_t value, maximum;
  int barEnd;       // last bar column on screen, -1 for no bar (the bar starts at 91)
  int labelChars;   // characters of "value/maximum"
};

// Columns [first, last] of row y carry colour c, and the columns just outside do not.
void ExpectSpan(int y, int first, int last, uint8_t c) {
  EXPECT_EQ(ScreenAt(first, y), c) << "row " << y << " column " << first;
  EXPECT_EQ(ScreenAt(last, y), c) << "row " << y << " column " << last;
  for (int x = first; x <= last; ++x) ASSERT_EQ(ScreenAt(x, y), c) << "row " << y << " column " << x;
  if (first > 0) {
    EXPECT_NE(ScreenAt(first - 1, y), c) << "row " << y;
  }
  if (last < kScreenWidth - 1) {
    EXPECT_NE(ScreenAt(last + 1, y), c) << "row " << y;
  }
}

void ExpectGauge(const Gauge& g, int barRow, int labelRow) {
  if (g.barEnd < 0) {
    EXPECT_NE(ScreenAt(91, barRow), 95);
  } else {
    ExpectSpan(barRow, 91, g.barEnd, 95);
  }
  // Label centred on x + 140 = 150, 8 pixels per character.
  const int first = 150 - 4 * g.labelChars;
  ExpectSpan(labelRow, first, first + 8 * g.labelChars - 1, 136);
}

TEST_F(WindowsTest, GaugeBarsAndLabels) {
  const Gauge cases[] = {
      {120, 150, 187, 7},           // 96 -> columns 91..187, 97 pixels
      {0, 150, 91, 5},              // one column
      {150, 150, 211, 7},           // 121 columns
      {200, 150, 251, 7},           // longer, unclamped
      {1, 150, 91, 5},              // 0.8 truncates to 0
      {149, 150, 210, 7},           // 119.2 truncates to 119
      {7, 0, -1, 3},                // no maximum: no bar
      {5, -3, -1, 4},               // negative maximum: no bar
      {INT32_MAX, 1, 639, 12},      // clipped at the screen edge, no overflow
  };
  const int n = sizeof cases / sizeof cases[0];
  for (int i = 0; i < n; ++i) {
    // The lower gauge shows the next case, so the two are seen apart.
    Gauge upper = cases[i], lower = cases[(i + 1) % n];
    SCOPED_TRACE(i);
    std::memset(BackBuffer, 0, sizeof BackBuffer);
    StatuWindow.upperValue = &upper.value;
    StatuWindow.upperMax = &upper.maximum;
    StatuWindow.lowerValue = &lower.value;
    StatuWindow.lowerMax = &lower.maximum;
    DrawStatuWindow();
    EXPECT_EQ(ScreenAt(10, 10), kPicture);
    EXPECT_EQ(ScreenAt(14, 14), kFace);
    ExpectGauge(upper, 10 + 20, 10 + 30);
    ExpectGauge(upper, 10 + 26, 10 + 45);
    EXPECT_NE(ScreenAt(91, 10 + 19), 95);
    EXPECT_NE(ScreenAt(91, 10 + 27), 95);
    ExpectGauge(lower, 10 + 48, 10 + 58);
    ExpectGauge(lower, 10 + 54, 10 + 73);
  }
}

TEST_F(WindowsTest, UnboundGaugesDrawOnlyThePictures) {
  DrawStatuWindow();
  int painted = 0;
  for (uint8_t p : BackBuffer) painted += p != 0;
  EXPECT_EQ(painted, 2);
}

TEST_F(WindowsTest, MarkerRunsItsTwelveFrameCycle) {
  const int sequence[12] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0};
  for (int frame = 0; frame < 30; ++frame) {
    DrawSayWindow();
    ASSERT_EQ(ScreenAt(596, 439), kMarkerBase + sequence[frame % 12]) << "frame " << frame;
    ASSERT_EQ(SayWindow.markerIndex, (frame + 1) % 12);
  }
}

TEST_F(WindowsTest, MarkerIndexOutOfRangeRestartsTheCycle) {
  for (int bad : {12, -1, 1000}) {
    SayWindow.markerIndex = bad;
    DrawSayWindow();
    EXPECT_EQ(ScreenAt(596, 439), kMarkerBase);
    EXPECT_EQ(SayWindow.markerIndex, 1);
  }
}

struct BoxCase {
  int width, height;
};

TEST_F(WindowsTest, SayBoxFollowsItsSpriteSizeAndTheRestStaysPut) {
  const BoxCase cases[] = {{620, 120}, {300, 60}, {0, 0}};
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.width);
    LoadBank(4, {{c.width, c.height, kBoxSprite}});
    std::memset(BackBuffer, 0, sizeof BackBuffer);
    SayWindow.markerIndex = 0;
    DrawSayWindow();
    const int x2 = 9 + c.width, y2 = 353 + c.height;
    if (c.width >= 6 && c.height >= 6) {
      const uint8_t outline[3] = {250, 122, 108};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ScreenAt(9 + i, 353 + i), outline[i]);
        EXPECT_EQ(ScreenAt(x2 - i, y2 - i), outline[i]);
        EXPECT_EQ(ScreenAt(x2 - i, 353 + c.height / 2), outline[i]);
      }
      // Checker from the inner corner (12, 356): even columns on its first row, odd on the next.
      EXPECT_EQ(ScreenAt(12, 356), 252);
      EXPECT_EQ(ScreenAt(13, 356), 0);
      EXPECT_EQ(ScreenAt(13, 357), 252);
      EXPECT_EQ(ScreenAt(12, 357), 0);
      EXPECT_EQ(ScreenAt(x2 + 1, y2), 0);
    }
    // Name "[QUELDRAX]" at (19, 360), six sample lines at (14, 378 + 16 i).
    ExpectSpan(360, 19, 19 + 10 * 8 - 1, 151);
    ExpectSpan(375, 19, 19 + 10 * 8 - 1, 151);
    for (int i = 0; i < 6; ++i) ExpectSpan(378 + 16 * i, 14, 14 + 33 * 8 - 1, 136);
    EXPECT_EQ(ScreenAt(596, 439), kMarkerBase);
    EXPECT_EQ(ScreenAt(388, 123), kIllustration);
    for (uint8_t p : BackBuffer) ASSERT_NE(p, kBoxSprite);  // the size sprite is never drawn
  }
}

TEST_F(WindowsTest, InitialisersSetTheFixedCorners) {
  std::memset(static_cast<void*>(&SayWindow), 0x5A, sizeof SayWindow);
  InitSayWindow();
  EXPECT_EQ(SayWindow.x, 9);
  EXPECT_EQ(SayWindow.y, 353);
  EXPECT_STREQ(SayWindow.speakerName, "QUELDRAX");
  const int32_t frames[12] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(SayWindow.markerFrames[i], frames[i]);
  EXPECT_EQ(SayWindow.markerIndex, 0);
  int32_t v = 1;
  StatuWindow.upperValue = &v;
  StatuWindow.face = 9;
  InitStatuWindow();
  EXPECT_EQ(StatuWindow.x, 10);
  EXPECT_EQ(StatuWindow.y, 10);
  EXPECT_EQ(StatuWindow.face, 0);
  EXPECT_EQ(StatuWindow.upperValue, nullptr);
}

}  // namespace
