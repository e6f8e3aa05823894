// hostile_draw_test.cpp: every drawing routine with the largest frames the bank loader accepts, at positions up to the int limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/draw.h"
#include "text/text.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"
#include "world_fixture.h"

using namespace worldfix;

namespace {

constexpr uint8_t kInk = 90;       // every frame's pixels
constexpr uint8_t kBlank = 3;      // the screen before each call

// Frames the loader takes: the smallest, the limit on either side, both.
const FrameSpec kFrames[] = {
    {1, 1, kInk}, {kMaxFrameSide, 1, kInk}, {1, kMaxFrameSide, kInk}, {kMaxFrameSide, 7, kInk}, {0, 0, kInk},
    {kMaxFrameSide, kMaxFrameSide, kInk},
};

// Near the screen's edges, beyond any frame, and at the ends of int.
const int kPositions[] = {INT_MIN, INT_MIN + 1, -kMaxFrameSide - 1, -kMaxFrameSide + 1, -1, 0, 300, 639,
                          640, INT_MAX - 700, INT_MAX - 1, INT_MAX};

// True when a window at this position must stay wholly off the screen: every
// part is drawn within 4096 + 1000 pixels of its corner.
bool Far(int v) { return v <= -20000 || v >= 20000; }

// Pixels of a w x h frame at (x, y) that lie on the screen.
int64_t VisibleArea(int64_t x, int64_t y, int64_t w, int64_t h) {
  int64_t cols = std::min<int64_t>(x + w, kScreenWidth) - std::max<int64_t>(x, 0);
  int64_t rows = std::min<int64_t>(y + h, kScreenHeight) - std::max<int64_t>(y, 0);
  return cols > 0 && rows > 0 ? cols * rows : 0;
}

int64_t CountInk() {
  int64_t n = 0;
  for (uint8_t p : BackBuffer) n += p == kInk;
  return n;
}

bool ScreenBlank() {
  for (uint8_t p : BackBuffer) {
    if (p != kBlank) return false;
  }
  return true;
}

class HostileDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> solid(kEnglishFontSize, 0xFF);
    LoadEnglishFont(solid.data(), static_cast<uint32_t>(solid.size()));
    std::vector<uint8_t> hangul(kHangulFontSize, 0xA5);
    LoadHangulFont(hangul.data(), static_cast<uint32_t>(hangul.size()));
  }
  void TearDown() override {
    for (int b = 0; b < 8; ++b) LoadBank(b, {});
    std::memset(EnglishFont, 0, sizeof EnglishFont);
    std::memset(HangulFont, 0, sizeof HangulFont);
    InitStatuWindow();
    InitSayWindow();
    GameMap.SetScroll(0, 0);
  }
  // Frame 0 of banks 0..7 through the loader (the hero faces Up, the flakes
  // and the face use frame 0; the marker's later frames stay unloaded).
  static void LoadEveryBank(const FrameSpec& f) {
    for (int b = 0; b < 8; ++b) {
      LoadBank(b, {f});
      ASSERT_EQ(SpriteBankTable[b].count, 1) << "the loader refused " << f.width << " x " << f.height;
    }
  }
};

TEST_F(HostileDrawTest, SpritesDrawExactlyTheirVisiblePartAnywhere) {
  for (const FrameSpec& f : kFrames) {
    LoadEveryBank(f);
    for (int x : kPositions) {
      for (int y : kPositions) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height) + " at (" + std::to_string(x) +
                     ", " + std::to_string(y) + ")");
        const int64_t want = VisibleArea(x, y, f.width, f.height);
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawSprite(3, x, y, 0);
        ASSERT_EQ(CountInk(), want);
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawSpriteKeyZero(3, x, y, 0);
        ASSERT_EQ(CountInk(), want);
      }
    }
  }
}

TEST_F(HostileDrawTest, HeroAndFlakesFollowTheirScreenPositionWithoutOverflow) {
  const int scrolls[] = {INT_MIN, 0, 360, INT_MAX};
  for (const FrameSpec& f : kFrames) {
    LoadEveryBank(f);
    for (int x : kPositions) {
      for (int s : scrolls) {
        const int y = x == INT_MIN ? INT_MAX : 200;
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height) + " at (" + std::to_string(x) +
                     ", " + std::to_string(y) + "), scroll " + std::to_string(s));
        // The hero takes the scroll as it stands (its own SetScroll clamps it).
        GameMap.scrollX = s;
        GameMap.scrollY = s;
        Hero.x = x;
        Hero.y = y;
        Hero.stepCounter = 0;
        Hero.facing = 0;
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawHero();
        ASSERT_EQ(CountInk(), VisibleArea(int64_t(x) - s, int64_t(y) - s, f.width, f.height));
        // A flake is drawn when its corner is within ten pixels left of and
        // above the view, against the scroll the map can really have.
        const int64_t cs = s < 0 ? 0 : (s > 360 ? 360 : s), csy = s < 0 ? 0 : (s > 520 ? 520 : s);
        SnowFlake flake{};
        flake.x = x;
        flake.y = y;
        flake.type = 0;
        const int64_t dx = int64_t(x) - cs, dy = int64_t(y) - csy;
        const bool shown = dx > -10 && dx < kScreenWidth && dy > -10 && dy < kScreenHeight;
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawFlake(flake);
        ASSERT_EQ(CountInk(), shown ? VisibleArea(dx, dy, f.width, f.height) : 0);
      }
    }
  }
}

TEST_F(HostileDrawTest, WindowsAndTextFarOffTheScreenDrawNothingAndNearItStayInside) {
  int32_t huge = INT_MAX, tiny = INT_MIN, one = 1;
  for (const FrameSpec& f : {kFrames[0], kFrames[3], kFrames[5]}) {
    LoadEveryBank(f);
    for (int x : kPositions) {
      for (int y : kPositions) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height) + " at (" + std::to_string(x) +
                     ", " + std::to_string(y) + ")");
        const bool far = Far(x) || Far(y);
        StatuWindow.x = x;
        StatuWindow.y = y;
        StatuWindow.upperValue = &huge;
        StatuWindow.upperMax = &one;
        StatuWindow.lowerValue = &tiny;
        StatuWindow.lowerMax = &one;
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawStatuWindow();
        if (far) {
          ASSERT_TRUE(ScreenBlank());
        }

        SayWindow.x = x;
        SayWindow.y = y;
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawSayWindow();
        if (far) {
          ASSERT_TRUE(ScreenBlank());
        }

        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawText(x, y, 0x1F, 250, "%s", "wide \xB0\xA1 text \x88\x61");
        if (far) {
          ASSERT_TRUE(ScreenBlank());
        }
      }
    }
  }
}

// The window code reads the say box's size straight from the bank table, so
// it must also cope with sizes no loader would give it.
TEST_F(HostileDrawTest, SayBoxSizesBeyondTheLoaderStayInRange) {
  const int32_t sizes[] = {INT_MIN, -1, 0, 4096, INT_MAX};
  const int corners[] = {INT_MIN, 9, INT_MAX};
  for (int32_t w : sizes) {
    for (int32_t h : sizes) {
      for (int c : corners) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(c));
        SpriteBankTable[4].width[0] = w;
        SpriteBankTable[4].height[0] = h;
        SayWindow.x = c;
        SayWindow.y = c;
        std::memset(BackBuffer, kBlank, sizeof BackBuffer);
        DrawSayWindow();
        if (c != 9) {
          EXPECT_TRUE(ScreenBlank());
        } else {
          EXPECT_EQ(ScreenAt(9, 9), 250);  // the outer outline's corner
        }
      }
    }
  }
  SpriteBankTable[4].width[0] = 0;
  SpriteBankTable[4].height[0] = 0;
}

TEST(ClampDrawCoordinate, KeepsNearValuesAndTheParityOfFarOnes) {
  const int64_t values[] = {0, -1, 639, kDrawCoordinateLimit, -kDrawCoordinateLimit, int64_t(INT_MAX) * 2 + 1,
                            int64_t(INT_MIN) * 2 - 1, int64_t(INT_MAX) + 4096};
  for (int64_t v : values) {
    SCOPED_TRACE(v);
    const int c = ClampDrawCoordinate(v);
    if (v >= -kDrawCoordinateLimit && v <= kDrawCoordinateLimit) {
      EXPECT_EQ(c, v);
    }
    EXPECT_LE(c, kDrawCoordinateLimit);
    EXPECT_GE(c, -kDrawCoordinateLimit);
    EXPECT_EQ(c & 1, v & 1);
  }
}

}  // namespace
