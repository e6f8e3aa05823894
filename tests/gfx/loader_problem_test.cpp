// loader_problem_test.cpp: each loader's reason for refusing (part of) a member, and the escaping of outside text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/loader_problem.h"
#include "gfx/map.h"
#include "gfx/sprites.h"

namespace {

// The member is the 27-character marker plus its terminating NUL (28 bytes). Each word follows as
// 4 little-endian bytes, then pixelBytes bytes of 7. The cases pass a frame count followed by
// width/height pairs: {1, 2, 2} with 4 pixel bytes is a whole bank.
std::vector<uint8_t> Bank(std::vector<int32_t> words, size_t pixelBytes) {
  const char magic[] = "Tolvamiren ANI FILE VER 2.0";
  std::vector<uint8_t> out(magic, magic + 28);
  for (int32_t w : words) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * k)));
  }
  out.insert(out.end(), pixelBytes, 7);
  return out;
}

// The run stream sits between a 128-byte 0xFF header and a 768-byte palette of 0x40.
std::vector<uint8_t> Pcx(const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> m(128 + runs.size() + 768, 0x40);
  std::fill(m.begin(), m.begin() + 128, 0xFF);  // a header of nonsense: never read
  std::copy(runs.begin(), runs.end(), m.begin() + 128);
  return m;
}

// Each row is 15 runs of 63 pixels (945) plus one run of 55, so each of the 1000 rows is exactly
// full.
TEST(LoaderProblemTest, EachLoaderNamesWhyItRefusedAndNothingWhenItTookAll) {
  std::vector<uint8_t> fullRows;
  for (int y = 0; y < kMapSize; ++y) {
    for (int k = 0; k < 15; ++k) fullRows.insert(fullRows.end(), {0xFF, 0x21});  // 945
    fullRows.insert(fullRows.end(), {0xF7, 0x21});                               // 55 more
  }
  // A mask of exactly kMaskBytes, the smallest size InstallBitMask accepts.
  std::vector<uint8_t> mask(kMaskBytes, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<void(const std::vector<uint8_t>&)> load;
    const char* reason;  // "" when the member is taken whole
  };
  // The sprite loader fills bank 9; the banks are freed after the loop.
  auto sprites = [](const std::vector<uint8_t>& b) { LoadSpriteBank(9, b.data(), static_cast<uint32_t>(b.size())); };
  auto map = [](const std::vector<uint8_t>& b) {
    DecodeMapImage(b.data(), static_cast<uint32_t>(b.size()), GameMap.image);
  };
  auto chk = [](const std::vector<uint8_t>& b) {
    InstallBitMask(b.data(), static_cast<uint32_t>(b.size()), GameMap.collision);
  };
  const Case cases[] = {
      {"whole bank", Bank({1, 2, 2}, 4), sprites, ""},
      {"no marker", std::vector<uint8_t>(40, 'x'), sprites, "not a sprite bank"},
      {"empty member", {}, sprites, "not a sprite bank"},
      {"count cut off", std::vector<uint8_t>(Bank({}, 0)), sprites, "frame count cut off (28 bytes)"},
      {"width 0x7fffffff", Bank({1, 0x7fffffff, 0}, 0), sprites,
       "frame 0 (2147483647 x 0) has a side over the 4096-pixel limit"},
      {"0 x 9", Bank({1, 0, 9}, 0), sprites, "frame 0 (0 x 9) has no area but a non-zero side"},
      {"negative", Bank({1, -3, 2}, 0), sprites, "frame 0 (-3 x 2) has a negative size"},
      {"pixels missing", Bank({1, 4, 4}, 15), sprites, "frame 0 (4 x 4) has pixels past the member's end"},
      {"more announced", Bank({3, 1, 1}, 1), sprites, "announces 3 frames but holds 1"},
      {"whole map", Pcx(fullRows), map, ""},
      {"short map", std::vector<uint8_t>(100, 0), map, "100 bytes, shorter than a 128-byte header"},
      {"map runs end early", Pcx({0xFF, 0x21, 0x05}), map, "pixel data ends in row 0 of 1000"},
      {"whole mask", mask, chk, ""},
      {"short mask", std::vector<uint8_t>(124999, 0), chk, "124999 bytes, shorter than a mask's 125000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stale message is planted before each load. An empty problem after a whole member then
    // proves the loader cleared it, not just that nothing had been set.
    NoteLoaderProblem("left over from an earlier load");
    c.load(c.bytes);
    // An empty reason means the loader must report nothing. Otherwise the reason must appear
    // somewhere in the message.
    if (*c.reason == '\0') {
      EXPECT_STREQ(LoaderProblem(), "");
    } else {
      EXPECT_NE(std::string(LoaderProblem()).find(c.reason), std::string::npos) << LoaderProblem();
    }
  }
  // This releases the banks loaded into slot 9 and zeroes the table, so later tests see no banks.
  FreeSpriteBanks();
  std::memset(SpriteBankTable, 0, sizeof SpriteBankTable);
}

// Control bytes, bytes above 0x7E, the double quote and the backslash become \xHH in upper-case
// hex. The output, NUL included, fits in `size`. With size 5 and "ab\x01", only 2 bytes remain
// after "ab" and the NUL, too few for the 4-character escape, so it is dropped whole.
TEST(LoaderProblemTest, EscapeTextWritesOnlyPrintableAsciiAndStaysInItsBuffer) {
  struct Case {
    const char* in;
    unsigned size;
    const char* out;
  } cases[] = {
      {"char.sm", 64, "char.sm"},
      {"a\x1b[2J\xff\"\\b", 64, "a\\x1B[2J\\xFF\\x22\\x5Cb"},
      {"\n", 64, "\\x0A"},
      {"abcdef", 4, "abc"},
      {"ab\x01", 5, "ab"},  // an escape that does not fit is left out whole
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    char buf[64];
    // The '#' fill shows any byte written past the permitted size.
    std::memset(buf, '#', sizeof buf);
    EscapeText(c.in, buf, c.size);
    EXPECT_STREQ(buf, c.out);
    // The byte just past `size` must still be '#', so nothing was written beyond the allowed
    // length.
    if (c.size < sizeof buf) {
      EXPECT_EQ(buf[c.size], '#');
    }
  }
}

}  // namespace
