// map_test.cpp: the map picture's PCX and the one-bit masks, decoded by the engine, and the committed map's layout.
#include <array>
#include <deque>

#include "asset_fixtures.h"
#include "gfx/map.h"
#include "shell/display.h"

namespace {

constexpr int N = kAssetMapSize;

// Rows of runs: lengths 1..150 (many beyond one PCX run), values 1..254, so
// literal bytes, run bytes and values with both top bits set all occur.
Bytes RunPicture() {
  Bytes out(size_t(N) * N);
  uint32_t state = 12345;
  auto next = [&state](uint32_t m) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % m;
  };
  size_t p = 0;
  while (p < out.size()) {
    const size_t run = 1 + next(150);
    const uint8_t v = uint8_t(1 + next(254));
    for (size_t k = 0; k < run && p < out.size(); ++k) out[p++] = v;
  }
  return out;
}

TEST(MapPcxCompile, PixelsAndPaletteRoundTripThroughTheEngineDecoder) {
  const Bytes picture = RunPicture();
  Bytes pcx;
  std::string error;
  ASSERT_EQ(BuildMapPcx(picture, N, N, RealPalette(), pcx, error), 1) << error;
  std::memset(GameMap.image, 0, sizeof GameMap.image);
  DecodeMapImage(pcx.data(), uint32_t(pcx.size()), GameMap.image);
  EXPECT_EQ(0, std::memcmp(GameMap.image, picture.data(), picture.size()));
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Palette[i][c], RealPalette().rgb[i][c] >> 2) << i << "," << c;
}

TEST(MapPcxCompile, HeaderDescribesAn8BitRunLengthCodedPicture) {
  Bytes pcx;
  std::string error;
  ASSERT_EQ(BuildMapPcx(Bytes(size_t(N) * N, 17), N, N, RealPalette(), pcx, error), 1) << error;
  ASSERT_GT(pcx.size(), 128u + 769u);
  const struct { size_t at; int value; } fields[] = {
      {0, 0x0A}, {1, 5}, {2, 1}, {3, 8}, {4, 0}, {6, 0}, {8, 999}, {10, 999}, {65, 1}, {66, 1000}};
  for (const auto& f : fields) {
    const int v = f.at == 0 || f.at == 1 || f.at == 2 || f.at == 3 || f.at == 65 ? pcx[f.at]
                                                                                 : pcx[f.at] | (pcx[f.at + 1] << 8);
    EXPECT_EQ(v, f.value) << "header offset " << f.at;
  }
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
  // One flat row is 15 full runs of 63 and one of 55: 32 bytes a row.
  EXPECT_EQ(pcx.size(), 128u + 32u * N + 769u);
}

TEST(MapPcxCompile, BadPicturesAreRefused) {
  Bytes withBlack(size_t(N) * N, 40), withKey(size_t(N) * N, 40);
  withBlack[7 * N + 5] = 0;
  withKey[999 * N + 998] = 255;
  struct Case {
    const char* name;
    Bytes picture;
    int w, h;
    const char* message;
  } cases[] = {
      {"too narrow", Bytes(size_t(999) * N, 40), 999, N, "map picture is 999 x 1000, must be 1000 x 1000"},
      {"too tall", Bytes(size_t(N) * 1001, 40), N, 1001, "map picture is 1000 x 1001"},
      {"black pixel", withBlack, N, N, "map pixel (5, 7) uses key colour index 0"},
      {"key pixel", withKey, N, N, "map pixel (998, 999) uses key colour index 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pcx;
    std::string error;
    EXPECT_EQ(BuildMapPcx(c.picture, c.w, c.h, RealPalette(), pcx, error), 0);
    EXPECT_TRUE(pcx.empty());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(MaskCompile, SetPixelsAreBlockedForTheEngine) {
  const std::array<std::pair<int, int>, 6> set = {{{0, 0}, {7, 0}, {8, 0}, {999, 999}, {500, 321}, {1, 998}}};
  RgbaImage image;
  image.width = image.height = N;
  image.pixels.assign(size_t(N) * N * 4, 0);
  for (size_t p = 3; p < image.pixels.size(); p += 4) image.pixels[p] = 255;  // opaque black
  for (auto [x, y] : set) {
    uint8_t* px = &image.pixels[(size_t(y) * N + size_t(x)) * 4];
    px[0] = px[1] = px[2] = 255;
  }
  // White but fully transparent counts as clear.
  image.pixels[(size_t(10) * N + 10) * 4] = 255;
  image.pixels[(size_t(10) * N + 10) * 4 + 3] = 0;
  Bytes mask;
  std::string error;
  ASSERT_EQ(BuildMask(image, mask, error), 1) << error;
  ASSERT_EQ(mask.size(), 125000u);
  ASSERT_EQ(InstallBitMask(mask.data(), uint32_t(mask.size()), GameMap.collision), 1);
  int blocked = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) blocked += GameMap.IsBlocked(x, y) ? 1 : 0;
  EXPECT_EQ(blocked, int(set.size()));
  for (auto [x, y] : set) EXPECT_TRUE(GameMap.IsBlocked(x, y)) << x << "," << y;
}

TEST(MaskCompile, WrongSizeIsRefused) {
  RgbaImage image;
  image.width = 1000;
  image.height = 999;
  image.pixels.assign(size_t(1000) * 999 * 4, 255);
  Bytes mask;
  std::string error;
  EXPECT_EQ(BuildMask(image, mask, error), 0);
  EXPECT_NE(error.find("mask is 1000 x 999, must be 1000 x 1000"), std::string::npos) << error;
}

// ---- the committed map "falling"

struct CommittedMap {
  Bytes picture;
  Bytes collision;
  Bytes foreground;
};

const CommittedMap& Committed() {
  static CommittedMap map;
  if (map.picture.empty()) {
    std::string error;
    RgbaImage image;
    EXPECT_EQ(LoadPng(SourcePath("assets/map/falling.png"), image, error), 1) << error;
    EXPECT_EQ(ImageToIndices(image, RealPalette(), "falling.png", map.picture, error), 1) << error;
    EXPECT_EQ(LoadPng(SourcePath("assets/map/falling-collision.png"), image, error), 1) << error;
    EXPECT_EQ(BuildMask(image, map.collision, error), 1) << error;
    EXPECT_EQ(LoadPng(SourcePath("assets/map/falling-foreground.png"), image, error), 1) << error;
    EXPECT_EQ(BuildMask(image, map.foreground, error), 1) << error;
  }
  return map;
}

TEST(CommittedMap, CompilesAndDecodesUnchanged) {
  const CommittedMap& map = Committed();
  ASSERT_EQ(map.picture.size(), size_t(N) * N);
  Bytes pcx;
  std::string error;
  ASSERT_EQ(BuildMapPcx(map.picture, N, N, RealPalette(), pcx, error), 1) << error;
  DecodeMapImage(pcx.data(), uint32_t(pcx.size()), GameMap.image);
  EXPECT_EQ(0, std::memcmp(GameMap.image, map.picture.data(), map.picture.size()));
}

TEST(CommittedMap, NoFlatPatchOf64By64) {
  const Bytes& p = Committed().picture;
  ASSERT_EQ(p.size(), size_t(N) * N);
  for (int y0 = 0; y0 + 64 <= N; y0 += 8) {
    for (int x0 = 0; x0 + 64 <= N; x0 += 8) {
      const uint8_t first = p[size_t(y0) * N + size_t(x0)];
      bool flat = true;
      for (int y = y0; y < y0 + 64 && flat; ++y)
        for (int x = x0; x < x0 + 64 && flat; ++x) flat = p[size_t(y) * N + size_t(x)] == first;
      ASSERT_FALSE(flat) << "flat patch at " << x0 << "," << y0;
    }
  }
}

// Every hero position reachable from the start by one-pixel steps between free
// foot boxes (columns px+21..px+31, rows py+81..py+105) keeps the engine's
// probes inside the map: 28 <= px <= 905 and -32 <= py <= 859.
TEST(CommittedMap, TheHeroStartsFreeAndCannotReachTheMapEdge) {
  const Bytes& chk = Committed().collision;
  ASSERT_EQ(chk.size(), 125000u);
  ASSERT_EQ(InstallBitMask(chk.data(), uint32_t(chk.size()), GameMap.collision), 1);
  // Prefix sums of blocked pixels make each foot-box test O(1).
  std::vector<int> sum(size_t(N + 1) * (N + 1), 0);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      sum[size_t(y + 1) * (N + 1) + size_t(x + 1)] = (GameMap.IsBlocked(x, y) ? 1 : 0) +
                                                     sum[size_t(y) * (N + 1) + size_t(x + 1)] +
                                                     sum[size_t(y + 1) * (N + 1) + size_t(x)] -
                                                     sum[size_t(y) * (N + 1) + size_t(x)];
  auto boxFree = [&](int px, int py) {
    const int x0 = px + 21, x1 = px + 31, y0 = py + 81, y1 = py + 105;
    auto s = [&](int x, int y) { return sum[size_t(y) * (N + 1) + size_t(x)]; };
    return s(x1 + 1, y1 + 1) - s(x0, y1 + 1) - s(x1 + 1, y0) + s(x0, y0) == 0;
  };
  // Positions whose box lies inside the mask: px -21..968, py -81..894.
  const int minX = -21, maxX = 968, minY = -81, maxY = 894;
  ASSERT_TRUE(boxFree(300, 300));
  std::vector<uint8_t> seen(size_t(maxX - minX + 1) * (maxY - minY + 1), 0);
  std::deque<std::pair<int, int>> queue{{300, 300}};
  seen[size_t(300 - minY) * (maxX - minX + 1) + size_t(300 - minX)] = 1;
  int reached = 0;
  while (!queue.empty()) {
    auto [px, py] = queue.front();
    queue.pop_front();
    ++reached;
    ASSERT_TRUE(px >= 28 && px <= 905 && py >= -32 && py <= 859) << "hero reaches " << px << "," << py;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto& d : steps) {
      const int nx = px + d[0], ny = py + d[1];
      if (nx < minX || nx > maxX || ny < minY || ny > maxY) continue;
      uint8_t& s = seen[size_t(ny - minY) * (maxX - minX + 1) + size_t(nx - minX)];
      if (s || !boxFree(nx, ny)) continue;
      s = 1;
      queue.emplace_back(nx, ny);
    }
  }
  // The clearing is wide: far more than a pocket around the start.
  EXPECT_GT(reached, 300000);
}

}  // namespace
