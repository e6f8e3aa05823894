// map_test.cpp: the map picture's PCX and the one-bit masks, decoded by the engine, and the committed map's layout.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <deque>
#include <vector>

#include "asset_fixtures.h"
#include "gfx/map.h"
#include "core/display.h"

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

// Hero positions are frame top-left corners; the engine tests the foot box of
// columns px+21..px+31 and rows py+81..py+105, and the drawn boots cover
// columns px+21..px+45 and rows py+81..py+91.
constexpr int kMinX = -21, kMaxX = 968, kMinY = -81, kMaxY = 894;  // boxes inside the mask
constexpr int kSpan = kMaxX - kMinX + 1;

// Every position reachable from the start (300, 300) by one-pixel steps
// between free foot boxes; empty if the start itself is blocked.
const std::vector<std::pair<int, int>>& Reachable() {
  static std::vector<std::pair<int, int>> reached;
  static bool done = false;
  if (done) return reached;
  done = true;
  const Bytes& chk = Committed().collision;
  if (chk.size() != 125000u || InstallBitMask(chk.data(), uint32_t(chk.size()), GameMap.collision) != 1) return reached;
  // Prefix sums of blocked pixels make each foot-box test O(1).
  std::vector<int> sum(size_t(N + 1) * (N + 1), 0);
  auto at = [&](int x, int y) -> int& { return sum[size_t(y) * (N + 1) + size_t(x)]; };
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      at(x + 1, y + 1) = (GameMap.IsBlocked(x, y) ? 1 : 0) + at(x + 1, y) + at(x, y + 1) - at(x, y);
  auto boxFree = [&](int px, int py) {
    const int x0 = px + 21, x1 = px + 31, y0 = py + 81, y1 = py + 105;
    return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0) == 0;
  };
  if (!boxFree(300, 300)) return reached;
  std::vector<uint8_t> seen(size_t(kSpan) * (kMaxY - kMinY + 1), 0);
  std::deque<std::pair<int, int>> queue{{300, 300}};
  seen[size_t(300 - kMinY) * kSpan + size_t(300 - kMinX)] = 1;
  while (!queue.empty()) {
    auto [px, py] = queue.front();
    queue.pop_front();
    reached.emplace_back(px, py);
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto& d : steps) {
      const int nx = px + d[0], ny = py + d[1];
      if (nx < kMinX || nx > kMaxX || ny < kMinY || ny > kMaxY) continue;
      uint8_t& s = seen[size_t(ny - kMinY) * kSpan + size_t(nx - kMinX)];
      if (s || !boxFree(nx, ny)) continue;
      s = 1;
      queue.emplace_back(nx, ny);
    }
  }
  return reached;
}

// The engine's probes stay inside the map while 28 <= px <= 905 and -32 <= py <= 859.
TEST(CommittedMap, TheHeroStartsFreeAndCannotReachTheMapEdge) {
  const auto& reached = Reachable();
  ASSERT_FALSE(reached.empty()) << "the start (300, 300) is blocked";
  for (auto [px, py] : reached)
    ASSERT_TRUE(px >= 28 && px <= 905 && py >= -32 && py <= 859) << "hero reaches " << px << "," << py;
  // The clearing is wide: far more than a pocket around the start.
  EXPECT_GT(reached.size(), 300000u);
}

// Low scenery is never drawn over the hero, so a hero behind it must not get
// its boots onto its drawn body: no reachable position puts the boots over the
// object's solid middle while the soles (row py+92) are more than 4 rows above
// its base (a boot brushing a post top or a rounded edge is tolerated).
// Also positions an art review found wrong: boots over the lower branches of
// the pine at (205, 285), the hero hidden in the southern wood.
TEST(CommittedMap, TheHeroCannotStandOnLowSceneryFromBehind) {
  struct Object {
    const char* name;
    int x0, x1, top, base;  // the solid middle of the drawn body, map pixels
  } objects[] = {
      {"fence west rails", 599, 674, 477, 505},
      {"fence east rails", 755, 880, 477, 505},
      {"rock by the path", 380, 420, 510, 539},
      {"snowman's lower ball", 532, 558, 405, 432},
  };
  const auto& reached = Reachable();
  ASSERT_FALSE(reached.empty());
  for (const Object& o : objects) {
    SCOPED_TRACE(o.name);
    int onTop = 0;
    for (auto [px, py] : reached) {
      const bool behind = py + 92 < o.base - 4;
      const bool over = px + 45 >= o.x0 && px + 21 <= o.x1 && py + 91 >= o.top && py + 81 <= o.base;
      onTop += behind && over ? 1 : 0;
    }
    EXPECT_EQ(onTop, 0);
  }
  const std::pair<int, int> closed[] = {{192, 129}, {394, 421}, {636, 399}, {396, 810}};
  for (auto [x, y] : closed)
    EXPECT_EQ(std::count(reached.begin(), reached.end(), std::make_pair(x, y)), 0) << x << "," << y;
}

int Bits(uint64_t v) { return int(std::bitset<64>(v).count()); }

// The union of the hero's frames' opaque pixels, one 128-bit row per frame row
// (bit i = column i).
struct HeroRows {
  uint64_t bits[96][2] = {};
  int count = 0;
};

HeroRows LoadHeroRows() {
  HeroRows hero;
  for (int f = 0; f < 12; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "assets/sprites/char/%02d.png", f);
    RgbaImage image;
    Bytes indices;
    std::string error;
    EXPECT_EQ(LoadPng(SourcePath(name), image, error), 1) << error;
    EXPECT_EQ(ImageToIndices(image, RealPalette(), name, indices, error), 1) << error;
    if (image.width != 66 || image.height != 96 || indices.size() != 66u * 96u) continue;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 66; ++x)
        if (indices[size_t(y) * 66 + size_t(x)] != 255) hero.bits[y][x >> 6] |= uint64_t(1) << (x & 63);
  }
  for (auto& row : hero.bits) hero.count += Bits(row[0]) + Bits(row[1]);
  return hero;
}

// Scenery may cover the hero in part (walking behind a roof or a canopy) but
// never hide most of it: at every reachable position at least 30 % of the
// hero's pixels show.
TEST(CommittedMap, TheHeroIsNeverMostlyHidden) {
  const Bytes& fg = Committed().foreground;
  ASSERT_EQ(fg.size(), 125000u);
  const HeroRows hero = LoadHeroRows();
  ASSERT_GT(hero.count, 1000);
  // The foreground as rows of 16 words, bit i of word w = column 64w + i.
  constexpr int kWords = 17;  // one spare word so a 64-bit window never reads past a row
  std::vector<uint64_t> rows(size_t(N) * kWords, 0);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      if (fg[size_t(y) * 125 + size_t(x >> 3)] & (0x80 >> (x & 7))) rows[size_t(y) * kWords + size_t(x >> 6)] |= uint64_t(1) << (x & 63);
  auto window = [&](int y, int x) {  // columns x..x+63 of row y, x >= 0
    const uint64_t* r = &rows[size_t(y) * kWords + size_t(x >> 6)];
    const int s = x & 63;
    return s == 0 ? r[0] : (r[0] >> s) | (r[1] << (64 - s));
  };
  const auto& reached = Reachable();
  ASSERT_FALSE(reached.empty());
  int worst = 0, worstX = 0, worstY = 0;
  for (auto [px, py] : reached) {
    ASSERT_GE(px, 0);
    int covered = 0;
    for (int j = 0; j < 96; ++j) {
      const int y = py + j;
      if (y < 0 || y >= N) continue;
      covered += Bits(window(y, px) & hero.bits[j][0]) +
                 Bits(window(y, px + 64) & hero.bits[j][1]);
    }
    if (covered > worst) worst = covered, worstX = px, worstY = py;
  }
  EXPECT_LE(worst * 10, hero.count * 7) << "at " << worstX << "," << worstY << " " << worst << " of "
                                        << hero.count << " hero pixels are hidden";
}

// Collision shapes are whole objects: no speck or fringe of a few pixels that
// would stop the hero in open snow.
TEST(CommittedMap, NoCollisionPieceSmallerThan64Pixels) {
  const Bytes& chk = Committed().collision;
  ASSERT_EQ(chk.size(), 125000u);
  auto blocked = [&](int x, int y) { return (chk[size_t(y) * 125 + size_t(x >> 3)] & (0x80 >> (x & 7))) != 0; };
  std::vector<uint8_t> seen(size_t(N) * N, 0);
  std::vector<int> stack;
  for (int y0 = 0; y0 < N; ++y0) {
    for (int x0 = 0; x0 < N; ++x0) {
      if (seen[size_t(y0) * N + size_t(x0)] || !blocked(x0, y0)) continue;
      int size = 0;
      seen[size_t(y0) * N + size_t(x0)] = 1;
      stack.assign(1, y0 * N + x0);
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++size;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = p % N + dx, y = p / N + dy;
            if (x < 0 || y < 0 || x >= N || y >= N || seen[size_t(y) * N + size_t(x)] || !blocked(x, y)) continue;
            seen[size_t(y) * N + size_t(x)] = 1;
            stack.push_back(y * N + x);
          }
      }
      ASSERT_GE(size, 64) << "collision piece at " << x0 << "," << y0;
    }
  }
}

}  // namespace
