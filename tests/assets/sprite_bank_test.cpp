// sprite_bank_test.cpp: ".sm" banks compiled from PNG frames and read back by the engine's LoadSpriteBank.
#include "asset_fixtures.h"
#include "gfx/sprites.h"

namespace {

// Two tests load into this bank and kBank + 1, and each calls FreeSpriteBanks afterwards; the
// full-bank test asserts kBank + 1 starts empty.
constexpr int kBank = 20;  // a bank the scene never loads

// Frame f's pixel (x, y): a spread of indices 1..254, with some key pixels.
uint8_t PatternIndex(int f, int x, int y) {
  // Every fifth diagonal step is the transparent key 255; for example frame 0 has it at (0, 0) and
  // (5, 0).
  if ((x + 2 * y + f) % 5 == 0) return 255;
  // The modulo keeps the rest in 1..254, so no pattern pixel other than the keys uses index 0 or
  // 255.
  return uint8_t(1 + (x * 7 + y * 13 + f * 29) % 254);
}

Bytes PatternIndices(int f, int w, int h) {
  // Row-major, w * h bytes; the sizes are widened to size_t before multiplying.
  Bytes out(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = PatternIndex(f, x, y);
  return out;
}

// Decodes each PNG, maps its RGBA pixels to palette indices, then packs the frames. It returns 0
// at the first frame that fails, with error set by the step that failed. An empty list goes
// straight to BuildSpriteBank, which gives the "at least one frame" refusal.
int CompileFromPngs(const std::vector<Bytes>& pngs, Bytes& bank, std::string& error) {
  std::vector<IndexedFrame> frames;
  for (size_t i = 0; i < pngs.size(); ++i) {
    RgbaImage image;
    IndexedFrame frame;
    if (!DecodePng(pngs[i], image, error)) return 0;
    if (!ImageToIndices(image, RealPalette(), "frame" + std::to_string(i), frame.pixels, error)) return 0;
    frame.width = image.width;
    frame.height = image.height;
    frames.push_back(std::move(frame));
  }
  return BuildSpriteBank(frames, bank, error);
}

TEST(SpriteBankCompile, FramesRoundTripThroughTheEngineLoader) {
  struct Size { int w, h; };
  const Size sizes[] = {{1, 1}, {3, 2}, {66, 96}, {24, 24}, {7, 1}, {1, 9}};
  std::vector<Bytes> pngs;
  for (size_t f = 0; f < std::size(sizes); ++f) {
    const Bytes indices = PatternIndices(int(f), sizes[f].w, sizes[f].h);
    // Alternate frames pass true and false as EncodePng's second argument, so the loader is
    // checked on PNGs made both ways.
    pngs.push_back(EncodePng(PictureOf(sizes[f].w, sizes[f].h, indices, RealPalette()), f % 2 == 0));
  }
  Bytes bank;
  std::string error;
  ASSERT_EQ(CompileFromPngs(pngs, bank, error), 1) << error;
  // The loader appends after any frames the bank already holds, so frame f is expected at first +
  // f.
  const int first = SpriteBankTable[kBank].count;
  ASSERT_EQ(LoadSpriteBank(kBank, bank.data(), uint32_t(bank.size())), 1);
  ASSERT_EQ(SpriteBankTable[kBank].count, first + int(std::size(sizes)));
  for (size_t f = 0; f < std::size(sizes); ++f) {
    const int i = first + int(f);
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_EQ(SpriteBankTable[kBank].width[i], sizes[f].w);
    ASSERT_EQ(SpriteBankTable[kBank].height[i], sizes[f].h);
    const Bytes expected = PatternIndices(int(f), sizes[f].w, sizes[f].h);
    // Only width * height bytes are compared from each loaded frame's pixel pointer.
    EXPECT_EQ(Bytes(SpriteBankTable[kBank].pixels[i], SpriteBankTable[kBank].pixels[i] + expected.size()), expected);
  }
  FreeSpriteBanks();
}

TEST(SpriteBankCompile, TransparentPixelsBecomeTheKey) {
  // Pixels are 4 RGBA bytes, so bytes 4..7 are pixel (1, 0). Its alpha of 0 makes it the key even
  // though 1, 2, 3 matches no palette entry.
  RgbaImage image = PictureOf(2, 1, Bytes{17, 17}, RealPalette());
  // Fully transparent pixel of a colour the palette does not hold: still the key.
  image.pixels[4] = 1, image.pixels[5] = 2, image.pixels[6] = 3, image.pixels[7] = 0;
  Bytes indices;
  std::string error;
  ASSERT_EQ(ImageToIndices(image, RealPalette(), "t", indices, error), 1) << error;
  EXPECT_EQ(indices, (Bytes{17, 255}));
}

TEST(SpriteBankCompile, AFullBankOf120FramesLoads) {
  std::vector<IndexedFrame> frames(kAssetMaxFrames);
  // Frame f is 1x1 with index 1 + f, so the 120th frame holds 120.
  for (size_t f = 0; f < frames.size(); ++f) frames[f] = {1, 1, Bytes{uint8_t(1 + f)}};
  Bytes bank;
  std::string error;
  ASSERT_EQ(BuildSpriteBank(frames, bank, error), 1) << error;
  const int first = SpriteBankTable[kBank + 1].count;
  ASSERT_EQ(first, 0);
  ASSERT_EQ(LoadSpriteBank(kBank + 1, bank.data(), uint32_t(bank.size())), 1);
  ASSERT_EQ(SpriteBankTable[kBank + 1].count, 120);
  EXPECT_EQ(SpriteBankTable[kBank + 1].pixels[119][0], 120);
  FreeSpriteBanks();
}

TEST(SpriteBankCompile, BadSourcesAreRefusedWithTheirReason) {
  const Bytes goodPng = EncodePng(PictureOf(4, 4, Bytes(16, 40), RealPalette()));
  RgbaImage offPalette = PictureOf(4, 3, Bytes(12, 40), RealPalette());
  // The byte offset is (y * width + x) * 4 = (1 * 4 + 2) * 4 = 24.
  uint8_t* px = &offPalette.pixels[(1 * 4 + 2) * 4];  // pixel (2, 1)
  px[0] = 1, px[1] = 2, px[2] = 3;
  RgbaImage halfClear = PictureOf(4, 3, Bytes(12, 40), RealPalette());
  // Alpha 128 at pixel (0, 0) is neither opaque nor clear, so it is refused; only the message
  // prefix is matched.
  halfClear.pixels[3] = 128;
  struct Case {
    const char* name;
    std::vector<Bytes> pngs;
    const char* message;
  };
  const Case cases[] = {
      {"colour not in the palette", {EncodePng(offPalette)}, "pixel (2, 1) colour #010203 is not in the palette"},
      {"half transparent", {EncodePng(halfClear)}, "pixel (0, 0) colour"},
      {"not a PNG", {Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}}, "not a PNG file"},
      {"cut short", {Bytes(goodPng.begin(), goodPng.begin() + 40)}, "unreadable PNG"},
      {"empty file", {Bytes{}}, "not a PNG file"},
      {"no frames", {}, "at least one frame"},
      {"121 frames", std::vector<Bytes>(121, goodPng), "too many frames: 121"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bank starts non-empty; only the result and the message are checked, not what is left in
    // it.
    Bytes bank{1, 2, 3};
    std::string error;
    EXPECT_EQ(CompileFromPngs(c.pngs, bank, error), 0);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
