// map_test.cpp: scroll clamps, mask bit addressing, view copy, foreground overlay and the PCX and mask loaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "gfx/screen_probe.h"
#include "game/session.h"

namespace {

// Values run 1..255, never 0, so they differ from a cleared screen. They also change with both x
// and y, so a shifted row or column is caught.
uint8_t MapPattern(int x, int y) { return static_cast<uint8_t>(1 + (x * 5 + y * 3) % 255); }

void FillMapPattern() {
  for (int y = 0; y < kMapSize; ++y) {
    for (int x = 0; x < kMapSize; ++x) GameMap.image[y * kMapSize + x] = MapPattern(x, y);
  }
}

TEST(GameMapTest, ConstructorStartsAtOriginWithMaskRowOffsets) {
  auto map = std::make_unique<GameMapState>();
  EXPECT_EQ(map->scrollX, 0);
  EXPECT_EQ(map->scrollY, 0);
  // A row of 1000 pixels takes 125 mask bytes at 8 pixels per byte.
  for (int y = 0; y < kMapSize; ++y) ASSERT_EQ(map->maskRowOffset[y], y * 125);
}

// The largest scrolls are 360 = 1000 - 640 and 520 = 1000 - 480, which keep the whole 640x480 view
// on the map.
TEST(GameMapTest, SetScrollClampsToTheMap) {
  struct Case {
    int x, y, wantX, wantY;
  } cases[] = {
      {-20, 60, 0, 60},   {400, 600, 360, 520},   {360, 520, 360, 520}, {361, 521, 360, 520},
      {-1, -1, 0, 0},     {0, 0, 0, 0},           {359, 519, 359, 519}, {INT_MIN, INT_MAX, 0, 520},
      {INT_MAX, INT_MIN, 360, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    GameMap.SetScroll(c.x, c.y);
    EXPECT_EQ(GameMap.scrollX, c.wantX);
    EXPECT_EQ(GameMap.scrollY, c.wantY);
  }
}

// Pixel (x, y) lives in byte y * 125 + x / 8, with bit 0x80 >> (x % 8). For (498, 500): byte 125 *
// 500 + 62 and 498 % 8 = 2, giving 0x20.
TEST(GameMapTest, MaskBitsAreMostSignificantFirstWith125BytesPerRow) {
  struct Case {
    int byteIndex;
    uint8_t bit;
    int x, y;
  } cases[] = {
      {1, 0x80, 8, 0}, {0, 0x01, 7, 0}, {0, 0x80, 0, 0}, {125, 0x80, 0, 1}, {124, 0x01, 999, 0},
      {124999, 0x01, 999, 999}, {125 * 500 + 62, 0x20, 498, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::memset(GameMap.collision, 0, kMaskBytes);
    GameMap.collision[c.byteIndex] = c.bit;
    // Counting blocked pixels over the 3x3 neighbourhood proves the single set bit maps to one
    // pixel only.
    int blocked = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        int x = c.x + dx, y = c.y + dy;
        if (x < 0 || y < 0 || x >= kMapSize || y >= kMapSize) continue;
        blocked += GameMap.IsBlocked(x, y);
      }
    }
    EXPECT_TRUE(GameMap.IsBlocked(c.x, c.y));
    EXPECT_EQ(blocked, 1);  // no neighbour shares the bit
  }
  std::memset(GameMap.collision, 0, kMaskBytes);
}

TEST(GameMapTest, PixelsOutsideTheMaskAreBlocked) {
  std::memset(GameMap.collision, 0, kMaskBytes);
  // These points are blocked even though every mask byte is clear, including at INT_MIN and
  // INT_MAX.
  const int outside[][2] = {{-1, 0}, {1000, 0}, {0, -1}, {0, 1000}, {INT_MIN, 5}, {5, INT_MAX}};
  for (const auto& p : outside) EXPECT_TRUE(GameMap.IsBlocked(p[0], p[1])) << p[0] << "," << p[1];
  EXPECT_FALSE(GameMap.IsBlocked(0, 0));
  EXPECT_FALSE(GameMap.IsBlocked(999, 999));
}

TEST(GameMapTest, CopyMapViewShowsTheMapAtTheScroll) {
  FillMapPattern();
  // The cases cover both scroll limits and odd offsets that are not multiples of 8.
  const int scrolls[][2] = {{0, 0}, {360, 520}, {3, 7}, {1, 519}};
  for (const auto& s : scrolls) {
    SCOPED_TRACE(testing::Message() << s[0] << "," << s[1]);
    GameMap.SetScroll(s[0], s[1]);
    ClearScreen(0);
    CopyMapView();
    for (int vy = 0; vy < kScreenHeight; ++vy) {
      for (int vx = 0; vx < kScreenWidth; ++vx) {
        ASSERT_EQ(ScreenAt(vx, vy), MapPattern(s[0] + vx, s[1] + vy)) << vx << "," << vy;
      }
    }
  }
  // Zeroing map pixel (999, 999) and viewing at the maximum scroll puts it at screen (639, 479).
  // This proves the view reaches the map's far corner.
  GameMap.image[999 * kMapSize + 999] = 0;
  GameMap.SetScroll(360, 520);
  CopyMapView();
  EXPECT_EQ(ScreenAt(639, 479), 0);
}

TEST(GameMapTest, OverlayCopiesExactlyTheForegroundPixels) {
  FillMapPattern();
  // Single bits first: the documented addressing.
  struct Single {
    int byteIndex;
    uint8_t bit;
    int vx, vy;
  } singles[] = {{1, 0x80, 8, 0}, {0, 0x01, 7, 0}, {125 * 479 + 79, 0x01, 639, 479}};
  GameMap.SetScroll(0, 0);
  for (const Single& s : singles) {
    std::memset(GameMap.foreground, 0, kMaskBytes);
    GameMap.foreground[s.byteIndex] = s.bit;
    ClearScreen(0);
    OverlayForeground();
    EXPECT_EQ(ChangedPixels(0), PixelSet({{s.vx, s.vy}}));
    EXPECT_EQ(ScreenAt(s.vx, s.vy), MapPattern(s.vx, s.vy));
  }
  // Then a dense mask with empty, full and mixed bytes, and a sparse one
  // with long empty stretches, at scrolls that cut the first and last mask
  // byte of a row.
  for (int sparse = 0; sparse < 2; ++sparse) {
    // The fixed seed makes every run draw the same masks. Dense bytes are chosen evenly between
    // empty, full and two mixed picks. Sparse bytes hold one bit in roughly 1 of 23 bytes.
    uint32_t r = 99;
    for (int i = 0; i < kMaskBytes; ++i) {
      r = r * 1664525u + 1013904223u;
      int pick = (r >> 24) % 4;
      uint8_t dense = pick == 0 ? 0 : pick == 1 ? 0xFF : static_cast<uint8_t>(r >> 8);
      uint8_t rare = (r >> 8) % 23 == 0 ? static_cast<uint8_t>(0x80 >> (r >> 28) % 8) : 0;
      GameMap.foreground[i] = sparse ? rare : dense;
    }
    // Scroll x values that are not multiples of 8 start and end the view partway through a mask
    // byte.
    const int scrolls[][2] = {{0, 0}, {3, 1},   {360, 520}, {357, 100}, {8, 0}, {7, 13},
                              {64, 2}, {71, 300}, {353, 1}, {2, 519},   {4, 0}, {6, 7}};
    for (const auto& s : scrolls) {
      SCOPED_TRACE(testing::Message() << (sparse ? "sparse " : "dense ") << s[0] << "," << s[1]);
      GameMap.SetScroll(s[0], s[1]);
      ClearScreen(0);
      OverlayForeground();
      for (int vy = 0; vy < kScreenHeight; ++vy) {
        for (int vx = 0; vx < kScreenWidth; ++vx) {
          int mx = s[0] + vx, my = s[1] + vy;
          // This recomputes the expected bit directly from the addressing rule, independently of
          // the overlay's own code.
          bool set = GameMap.foreground[my * 125 + mx / 8] & (0x80 >> (mx % 8));
          ASSERT_EQ(ScreenAt(vx, vy), set ? MapPattern(mx, my) : 0) << vx << "," << vy;
        }
      }
    }
  }
  // The foreground mask is cleared so later tests see no overlay.
  std::memset(GameMap.foreground, 0, kMaskBytes);
}

// A PCX member: 128 header bytes, the run stream, then a 768-byte palette.
std::vector<uint8_t> MakePcx(const std::vector<uint8_t>& runs, uint8_t paletteFill = 0xFC) {
  // The header is 0x0A filler and the last 768 bytes are the palette. With the default fill 0xFC,
  // a palette byte misread as a run would show.
  std::vector<uint8_t> m(128 + runs.size() + 768, 0x0A);
  std::copy(runs.begin(), runs.end(), m.begin() + 128);
  std::fill(m.end() - 768, m.end(), paletteFill);
  return m;
}

// Expected start of the image after decoding: (index, value) pairs; every
// other pixel keeps the sentinel.
struct PcxCase {
  const char* name;
  std::vector<uint8_t> runs;
  std::vector<std::pair<int, int>> spans;  // (first index, last index) of value runs, in order
  std::vector<uint8_t> values;             // one value per span
  int firstUntouched;
};

// 15 runs of 63 give 945 pixels, then 50 more reach 995. The 10-pixel run of 0x42 fills only
// 995..999, and its rest is dropped at the row end. The next literal therefore lands at index
// 1000, row 1 column 0.
std::vector<uint8_t> CutRowRuns() {
  std::vector<uint8_t> s;
  for (int k = 0; k < 15; ++k) s.insert(s.end(), {0xFF, 0x21});  // 945 pixels
  s.insert(s.end(), {0xF2, 0x22});                                 // 50 more: 995
  s.insert(s.end(), {0xCA, 0x42});                                 // 10, cut at 999
  s.push_back(0x11);                                               // row 1, column 0
  return s;
}

// A count byte is 0xC0 plus a count: 0xC0 writes nothing yet eats its value, and 0xFF repeats 63
// times. A byte below 0xC0, such as 0xBF, is a literal pixel. A count byte with no value byte
// after it writes nothing. The 2000 bytes after firstUntouched must keep the sentinel.
TEST(MapImageTest, RunsDecodeAndStopWhereTheStreamEnds) {
  const uint8_t kSentinel = 0xEE;
  const PcxCase cases[] = {
      {"0xC0 writes nothing, consumes its value", {0xC0, 0x55, 0x07}, {{0, 0}}, {0x07}, 1},
      {"0xFF is 63 copies", {0xFF, 0x09, 0x03}, {{0, 62}, {63, 63}}, {0x09, 0x03}, 64},
      {"0xBF is a literal", {0xBF, 0x05}, {{0, 0}, {1, 1}}, {0xBF, 0x05}, 2},
      {"run cut at column 999", CutRowRuns(), {{0, 944}, {945, 994}, {995, 999}, {1000, 1000}},
       {0x21, 0x22, 0x42, 0x11}, 1001},
      {"run without its value byte", {0x01, 0xC5}, {{0, 0}}, {0x01}, 1},
      {"palette is never read as runs", {0x01, 0x02, 0x03}, {{0, 0}, {1, 1}, {2, 2}}, {1, 2, 3}, 3},
      {"empty run stream", {}, {}, {}, 0},
  };
  for (const PcxCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(GameMap.image, kSentinel, sizeof GameMap.image);
    std::vector<uint8_t> member = MakePcx(c.runs);
    DecodeMapImage(member.data(), static_cast<uint32_t>(member.size()), GameMap.image);
    for (size_t k = 0; k < c.spans.size(); ++k) {
      for (int i = c.spans[k].first; i <= c.spans[k].second; ++i) ASSERT_EQ(GameMap.image[i], c.values[k]) << i;
    }
    for (int i = c.firstUntouched; i < c.firstUntouched + 2000; ++i) ASSERT_EQ(GameMap.image[i], kSentinel) << i;
  }
}

TEST(MapImageTest, FullImageDecodesRowByRow) {
  std::vector<uint8_t> runs;
  for (int y = 0; y < kMapSize; ++y) {
    int x = 0;
    while (x < kMapSize) {
      uint8_t v = MapPattern(x, y);
      if (x % 100 == 0 || x == 996) {
        // Runs start at every multiple of 100. The one at 996 covers 996..999, and its last 3
        // pixels must be discarded so the next row still starts at column 0.
        runs.insert(runs.end(), {0xC7, 0x30});  // 7 pixels of 0x30; the one at 996 passes the row end
        x += 7;
      } else if (v >= 0xC0) {
        // Pixel values of 0xC0 or more would read as counts, so they are wrapped in a run of one.
        runs.insert(runs.end(), {0xC1, v});
        ++x;
      } else {
        runs.push_back(v);
        ++x;
      }
    }
  }
  std::vector<uint8_t> member = MakePcx(runs);
  std::memset(GameMap.image, 0, sizeof GameMap.image);
  DecodeMapImage(member.data(), static_cast<uint32_t>(member.size()), GameMap.image);
  for (int y = 0; y < kMapSize; ++y) {
    for (int x = 0; x < kMapSize; ++x) {
      bool inRun = x % 100 < 7 || x >= 996;
      ASSERT_EQ(GameMap.image[y * kMapSize + x], inRun ? 0x30 : MapPattern(x, y)) << x << "," << y;
    }
  }
}

// Each 8-bit palette byte is divided by 4 to get 6 bits: 255 becomes 63, 128 becomes 32, 3 becomes
// 0.
TEST(MapImageTest, PaletteIsTheLast768BytesShiftedTo6Bits) {
  std::vector<uint8_t> member = MakePcx({0x01});
  size_t pal = member.size() - 768;
  for (int i = 0; i < 768; ++i) member[pal + i] = static_cast<uint8_t>(i * 7 + 1);
  member[pal + 0] = 255;
  member[pal + 1] = 128;
  member[pal + 2] = 3;
  DecodeMapImage(member.data(), static_cast<uint32_t>(member.size()), GameMap.image);
  EXPECT_EQ(Palette[0][0], 63);
  EXPECT_EQ(Palette[0][1], 32);
  EXPECT_EQ(Palette[0][2], 0);
  for (int i = 3; i < 768; ++i) ASSERT_EQ(Palette[i / 3][i % 3], static_cast<uint8_t>(i * 7 + 1) / 4) << i;
}

// Any size below 128 + 768, and a null pointer, returns 1 and leaves both the image and the
// palette as they were.
TEST(MapImageTest, ShortMemberChangesNothing) {
  std::memset(GameMap.image, 0x33, 4096);
  std::memset(Palette, 0x11, sizeof Palette);
  std::vector<uint8_t> member(128 + 768 - 1, 0x05);
  const uint32_t sizes[] = {0, 1, 128, 767, 128 + 768 - 1};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(DecodeMapImage(member.data(), size, GameMap.image), 1);
    EXPECT_EQ(GameMap.image[0], 0x33);
    EXPECT_EQ(Palette[0][0], 0x11);
    EXPECT_EQ(Palette[255][2], 0x11);
  }
  EXPECT_EQ(DecodeMapImage(nullptr, 5000, GameMap.image), 1);
  // The smallest accepted member: no run bytes at all, only the palette.
  std::vector<uint8_t> minimal(128 + 768, 0x08);
  DecodeMapImage(minimal.data(), static_cast<uint32_t>(minimal.size()), GameMap.image);
  EXPECT_EQ(GameMap.image[0], 0x33);
  EXPECT_EQ(Palette[0][0], 2);
}

// Below kMaskBytes, the install returns 0 and leaves the target alone. At kMaskBytes or more, it
// returns 1 and copies exactly kMaskBytes. The 0x81 marker in the last byte proves the copy ends
// there and the 10 extra bytes are ignored.
TEST(BitMaskTest, InstallRefusesShortMembers) {
  std::vector<uint8_t> mask(kMaskBytes, 0x5A);
  std::vector<uint8_t> member(kMaskBytes + 10, 0xC3);
  member[kMaskBytes - 1] = 0x81;
  struct Case {
    uint32_t size;
    int result;
    uint8_t first, last;
  } cases[] = {{0, 0, 0x5A, 0x5A}, {kMaskBytes - 1, 0, 0x5A, 0x5A}, {kMaskBytes, 1, 0xC3, 0x81},
               {kMaskBytes + 10, 1, 0xC3, 0x81}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::fill(mask.begin(), mask.end(), 0x5A);
    EXPECT_EQ(InstallBitMask(member.data(), c.size, mask.data()), c.result);
    EXPECT_EQ(mask[0], c.first);
    EXPECT_EQ(mask[kMaskBytes - 1], c.last);
  }
}

// With no archive, the image loader returns 1 and the mask loader returns 0. The image, mask,
// palette and extracted-file record all stay unchanged.
TEST(MapLoadersTest, MissingArchiveLeavesImageMasksAndPaletteAlone) {
  std::strcpy(ArchivePath, "no-such-archive.dat");
  std::memset(GameMap.image, 0x44, sizeof GameMap.image);
  std::memset(GameMap.collision, 0x66, kMaskBytes);
  std::memset(Palette, 0x22, sizeof Palette);
  EXPECT_EQ(LoadMapImage("falling.pcx", GameMap.image), 1);
  EXPECT_EQ(LoadBitMask("falling.chk", GameMap.collision), 0);
  EXPECT_EQ(GameMap.image[0], 0x44);
  EXPECT_EQ(GameMap.image[sizeof GameMap.image - 1], 0x44);
  EXPECT_EQ(GameMap.collision[kMaskBytes - 1], 0x66);
  EXPECT_EQ(Palette[128][1], 0x22);
  EXPECT_EQ(ExtractedFile.data, nullptr);
  EXPECT_EQ(ExtractedFile.size, 0u);
  // The collision mask is restored to all clear for later tests.
  std::memset(GameMap.collision, 0, kMaskBytes);
}

}  // namespace
