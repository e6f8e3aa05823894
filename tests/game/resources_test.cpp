// resources_test.cpp: the archive password, the extraction holder, the start-up asset sequence and the map set-up loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "gfx/sprites.h"
#include "gfx/stored_archive.h"
#include "headless/headless.h"
#include "core/display.h"
#include "core/window.h"
#include "game/session.h"
#include "text/text.h"
#include "world/windows.h"
#include "archive/archive.h"

namespace {

// Each of the 10 base bytes must be printable. Base plus PasswordKey[i], wrapped in uint8_t, must
// fall in 0x21..0x7E, which excludes space, and must avoid the quote, backslash, dollar and
// backtick characters. The non-zero check comes first because strchr with 0 would match the set's
// terminator.
TEST(PasswordTest, DerivedBytesArePrintableAndSafeOnACommandLine) {
  ASSERT_EQ(std::strlen(kPasswordBaseText), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    uint8_t base = static_cast<uint8_t>(kPasswordBaseText[i]);
    EXPECT_TRUE(base >= 0x20 && base <= 0x7E);
    uint8_t d = static_cast<uint8_t>(base + PasswordKey[i]);
    EXPECT_NE(d, 0);
    EXPECT_TRUE(d >= 0x21 && d <= 0x7E);
    EXPECT_EQ(std::strchr("\"'\\$`", d), nullptr);
  }
}

// BuildArchivePassword reads the global PasswordBase, not an argument. The third base uses high
// bytes so that sums past 255 keep only their low byte. The output is prefilled with 0xAA so that
// an unwritten byte or a missing terminator at index 10 shows.
TEST(PasswordTest, BuiltFromPasswordBaseAndKeyModulo256) {
  const char* bases[] = {kPasswordBaseText, "AAAAAAAAAA", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9"};
  for (const char* base : bases) {
    SCOPED_TRACE(base);
    std::memset(PasswordBase, 0, sizeof PasswordBase);
    std::memcpy(PasswordBase, base, 10);
    uint8_t out[11];
    std::memset(out, 0xAA, sizeof out);
    BuildArchivePassword(out);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], (static_cast<uint8_t>(base[i]) + PasswordKey[i]) % 256) << i;
    EXPECT_EQ(out[10], 0);
  }
}

// An all-zero PasswordBase is filled from kPasswordBaseText, and the text equals what
// BuildArchivePassword builds. A base that is already set is kept and used as it stands.
TEST(PasswordTest, DerivePasswordTextFillsAnEmptyBaseOnly) {
  std::memset(PasswordBase, 0, sizeof PasswordBase);
  char text[11];
  DerivePasswordText(text);
  EXPECT_STREQ(PasswordBase, kPasswordBaseText);
  uint8_t built[11];
  BuildArchivePassword(built);
  EXPECT_EQ(std::memcmp(text, built, 11), 0);
  EXPECT_EQ(std::strlen(text), 10u);

  std::strcpy(PasswordBase, "ZZZZZZZZZZ");
  DerivePasswordText(text);
  EXPECT_STREQ(PasswordBase, "ZZZZZZZZZZ");
  EXPECT_EQ(static_cast<uint8_t>(text[0]), static_cast<uint8_t>('Z' + PasswordKey[0]));
}

// Forwards every message to the default procedure, so the fixture's window runs none of
// WindowProc's input handling.
LRESULT CALLBACK QuietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The bytes vary, and the seed tells members apart in memcmp. Because 31 is odd, i * 31 repeats
// every 256 bytes; the i >> 8 term shifts each block, so i = 256 gives seed + 1 where i = 0 gives
// seed.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return v;
}

// A bank image of `frames` 1 x 1 frames of pixel value `value`.
std::vector<uint8_t> TinyBank(int frames, uint8_t value) {
  // The magic is 27 characters plus its terminator, and all 28 bytes are copied, so the frame
  // count sits at offset 28. Each frame is width 1 and height 1, four little-endian bytes each,
  // then one pixel. TinyBank(2, v) is 28 + 4 + 2 * 9 = 50 bytes.
  const char magic[] = "Tolvamiren ANI FILE VER 2.0";
  std::vector<uint8_t> out(magic, magic + 28);
  PutLe(out, static_cast<uint32_t>(frames), 4);
  for (int k = 0; k < frames; ++k) {
    PutLe(out, 1, 4);
    PutLe(out, 1, 4);
    out.push_back(value);
  }
  return out;
}

// Index b names the member that loads into SpriteBankTable[b], which is the order
// ExpectBanksLoaded checks.
const char* const kBankNames[8] = {"char.sm", "snow.sm", "statu.sm", "item.sm",
                                   "saybox.sm", "face.sm", "nextsay.sm", "lface.sm"};

// ptable.dat is 5 bytes longer than kPTableSize, and only kPTableSize bytes are compared. Bank b
// has b + 1 frames of pixel 40 + b, so each bank can be identified by count and value. lface.sm is
// last, which decides what the holder keeps.
MemberList FullMembers() {
  MemberList m;
  m.push_back({"ptable.dat", Pattern(kPTableSize + 5, 3)});
  m.push_back({"hangul.fnt", Pattern(kHangulFontSize, 7)});
  m.push_back({"english.fnt", Pattern(kEnglishFontSize, 11)});
  for (int b = 0; b < 8; ++b) m.push_back({kBankNames[b], TinyBank(b + 1, static_cast<uint8_t>(40 + b))});
  return m;
}

// The list is taken by value and only the first member of that name is removed.
MemberList Without(MemberList m, const std::string& name) {
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (it->first == name) {
      m.erase(it);
      break;
    }
  }
  return m;
}

// Every member of that name gets the bytes, and the member order is kept.
MemberList Replaced(MemberList m, const std::string& name, std::vector<uint8_t> bytes) {
  for (auto& member : m) {
    if (member.first == name) member.second = std::move(bytes);
  }
  return m;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Builds a window and display, saves Palette, zeroes the destination tables, frees the banks and
// the holder, restores the password base, and points ArchivePath at a file named for this test and
// this process.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    WNDCLASSEXA c;
    std::memset(&c, 0, sizeof c);
    c.cbSize = sizeof c;
    c.lpfnWndProc = QuietProc;
    c.lpszClassName = "ResourcesTest";
    RegisterClassExA(&c);
    // MainWindow has to exist before InitDisplay runs.
    MainWindow = CreateWindowExA(0, "ResourcesTest", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(InitDisplay(), 0);
    std::memcpy(savedPalette, Palette, sizeof Palette);
    std::memset(PTable, 0, sizeof PTable);
    std::memset(EnglishFont, 0, sizeof EnglishFont);
    std::memset(HangulFont, 0, sizeof HangulFont);
    WipeBanks();
    EmptyHolder();
    std::strcpy(PasswordBase, kPasswordBaseText);
    // In this program's private temporary folder (TMPDIR, tests/support), one file per test.
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/kv_gfx_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) + ".dat";
    // ArchivePath is a fixed array, and a size strictly below its capacity leaves room for
    // strcpy's terminator.
    ASSERT_LT(path.size(), sizeof ArchivePath);
    std::strcpy(ArchivePath, path.c_str());
    // A leftover file is removed, so a test that writes no archive sees none.
    std::remove(path.c_str());
  }
  void TearDown() override {
    WipeBanks();
    EmptyHolder();
    std::memcpy(Palette, savedPalette, sizeof Palette);
    std::remove(path.c_str());
  }
  // After freeing, the whole table is zeroed, so counts and frame sizes read 0.
  static void WipeBanks() {
    FreeSpriteBanks();
    std::memset(SpriteBankTable, 0, sizeof SpriteBankTable);
  }
  // free of null does nothing, so emptying an already empty holder is harmless.
  static void EmptyHolder() {
    std::free(ExtractedFile.data);
    ExtractedFile.data = nullptr;
    ExtractedFile.size = 0;
  }
  void WriteArchive(const MemberList& members) { ASSERT_TRUE(WriteFileBytes(path, StoredArchive(members))); }
  // The colours the screen shows for entries 1..254 are the Palette's.
  static bool ShownPaletteIsPalette() {
    // Static, so that 640 * 480 = 307200 bytes stay off the stack.
    static uint8_t pixels[640 * 480];
    uint8_t shown[256][3];
    if (!HeadlessReadScreen(pixels, shown)) return false;
    for (int i = 1; i < 255; ++i) {
      for (int k = 0; k < 3; ++k) {
        // Palette holds 6-bit values and the screen shows 8-bit ones, so 63 shows as 252. Entries
        // 0 and 255 are not compared.
        if (shown[i][k] != static_cast<uint8_t>(Palette[i][k] << 2)) return false;
      }
    }
    return true;
  }
  void ExpectBanksLoaded(int upTo) {
    for (int b = 0; b < 8; ++b) {
      SCOPED_TRACE(b);
      // Banks below upTo must hold b + 1 frames, each with pixel 40 + b; every other bank must
      // hold none.
      int want = b < upTo ? b + 1 : 0;
      ASSERT_EQ(SpriteBankTable[b].count, want);
      for (int k = 0; k < want; ++k) ASSERT_EQ(SpriteBankTable[b].pixels[k][0], 40 + b);
    }
  }

  uint8_t savedPalette[256][3];
  std::string path;
};

// The first check proves the later match comes from LoadResources. It returns 0 with no archive,
// yet the palette is still applied.
TEST_F(ResourcesTest, NoArchiveLeavesEveryDestinationZeroAndStillAppliesThePalette) {
  ASSERT_FALSE(ShownPaletteIsPalette());  // nothing applied yet
  EXPECT_EQ(LoadResources(), 0);
  EXPECT_TRUE(ShownPaletteIsPalette());
  EXPECT_TRUE(AllZero(PTable, sizeof PTable));
  EXPECT_TRUE(AllZero(EnglishFont, sizeof EnglishFont));
  EXPECT_TRUE(AllZero(HangulFont, sizeof HangulFont));
  ExpectBanksLoaded(0);
  EXPECT_EQ(ExtractedFile.data, nullptr);
  EXPECT_EQ(ExtractedFile.size, 0u);
}

// The holder ends with lface.sm's bytes, the last member extracted.
TEST_F(ResourcesTest, FullArchiveInstallsEveryMemberAndKeepsTheLastInTheHolder) {
  MemberList members = FullMembers();
  WriteArchive(members);
  EXPECT_EQ(LoadResources(), 1);
  EXPECT_TRUE(ShownPaletteIsPalette());
  EXPECT_EQ(std::memcmp(PTable, members[0].second.data(), kPTableSize), 0);
  EXPECT_EQ(std::memcmp(HangulFont, members[1].second.data(), kHangulFontSize), 0);
  EXPECT_EQ(std::memcmp(EnglishFont, members[2].second.data(), kEnglishFontSize), 0);
  ExpectBanksLoaded(8);
  const std::vector<uint8_t>& lface = members.back().second;
  ASSERT_EQ(ExtractedFile.size, lface.size());
  EXPECT_EQ(std::memcmp(ExtractedFile.data, lface.data(), lface.size()), 0);
}

// Each bad member empties only its own destination. The result follows lface.sm: without it the
// result is 0, while 40 bytes of 'x' still give 1 even though bank 7 stays empty.
TEST_F(ResourcesTest, MissingOrShortMembersLeaveOnlyTheirOwnDestination) {
  struct Case {
    const char* name;
    MemberList members;
    bool ptable, hangul, english;
    int banks;
    int result;
  } cases[] = {
      {"no ptable.dat", Without(FullMembers(), "ptable.dat"), false, true, true, 8, 1},
      {"short ptable.dat", Replaced(FullMembers(), "ptable.dat", Pattern(kPTableSize - 1, 3)), false, true, true, 8, 1},
      {"short fonts", Replaced(Replaced(FullMembers(), "hangul.fnt", Pattern(kHangulFontSize - 1, 7)), "english.fnt",
                               Pattern(kEnglishFontSize - 1, 11)),
       true, false, false, 8, 1},
      {"no lface.sm: the result is bank 7's", Without(FullMembers(), "lface.sm"), true, true, true, 7, 0},
      {"damaged lface.sm still reports 1", Replaced(FullMembers(), "lface.sm", std::vector<uint8_t>(40, 'x')), true,
       true, true, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A full teardown and set-up between cases, so no case sees an earlier case's tables, banks or
    // archive.
    TearDown();  // a fresh display, empty tables and banks per case
    SetUp();
    WriteArchive(c.members);
    EXPECT_EQ(LoadResources(), c.result);
    EXPECT_TRUE(ShownPaletteIsPalette());
    EXPECT_EQ(AllZero(PTable, sizeof PTable), !c.ptable);
    EXPECT_EQ(AllZero(HangulFont, sizeof HangulFont), !c.hangul);
    EXPECT_EQ(AllZero(EnglishFont, sizeof EnglishFont), !c.english);
    ExpectBanksLoaded(c.banks);
  }
}

// The debug log's text, or "" when none was written.
std::string ReadLog() {
  // Reads the whole log in 4096-byte chunks; a file that cannot be opened gives an empty string.
  std::string text;
  if (FILE* f = std::fopen(ArchiveLogPath(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// A bank whose one frame declares the given sizes and carries no pixels.
std::vector<uint8_t> BankWithoutPixels(int32_t w, int32_t h) {
  // TinyBank(0, 0) is 32 bytes with count 0 at offsets 28..31. Setting byte 28 makes the
  // little-endian count 1. Width and height follow with no pixel bytes, so 3 x 3 declares 9 pixels
  // and has none.
  std::vector<uint8_t> out = TinyBank(0, 0);
  out[28] = 1;
  PutLe(out, static_cast<uint32_t>(w), 4);
  PutLe(out, static_cast<uint32_t>(h), 4);
  return out;
}

// 128 + 767 is 895 bytes, one less than a 128-byte header plus a 768-byte palette.
TEST_F(ResourcesTest, RejectedMembersAreLoggedWithTheirNameAndReason) {
  std::vector<uint8_t> shortPcx(128 + 767, 0);
  struct Case {
    const char* name;
    MemberList members;
    const char* member;  // the map members are loaded by the map set-up
    const char* reason;
  } cases[] = {
      {"empty char.sm", Replaced(FullMembers(), "char.sm", {}), "char.sm", "not a sprite bank"},
      {"short ptable.dat", Replaced(FullMembers(), "ptable.dat", Pattern(kPTableSize - 1, 3)), "ptable.dat",
       "262143 bytes, shorter than the blend table's 262144"},
      {"short hangul.fnt", Replaced(FullMembers(), "hangul.fnt", Pattern(100, 7)), "hangul.fnt", "100 bytes"},
      {"empty english.fnt", Replaced(FullMembers(), "english.fnt", {}), "english.fnt", "0 bytes"},
      {"saybox.sm frame of width 0x7fffffff", Replaced(FullMembers(), "saybox.sm", BankWithoutPixels(0x7fffffff, 0)),
       "saybox.sm", "frame 0 (2147483647 x 0) has a side over the 4096-pixel limit"},
      {"saybox.sm frame of height 0x7fffffff", Replaced(FullMembers(), "saybox.sm", BankWithoutPixels(0, 0x7fffffff)),
       "saybox.sm", "frame 0 (0 x 2147483647)"},
      {"saybox.sm frame 0 x 5", Replaced(FullMembers(), "saybox.sm", BankWithoutPixels(0, 5)), "saybox.sm",
       "no area but a non-zero side"},
      {"face.sm frame without its pixels", Replaced(FullMembers(), "face.sm", BankWithoutPixels(3, 3)), "face.sm",
       "pixels past the member's end"},
      {"short falling.pcx", {{"falling.pcx", shortPcx}}, "falling.pcx", "895 bytes, shorter than"},
      {"short falling.chk", {{"falling.chk", Pattern(100, 1)}}, "falling.chk", "100 bytes, shorter than a mask's"},
  };
  // Map members go to their loaders directly; the others go through LoadResources. The log must
  // name the member with its reason after it, and show no second "rejected" after that note.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteArchive(c.members);
    ArchiveLogRearm();
    if (std::strcmp(c.member, "falling.pcx") == 0) {
      LoadMapImage("falling.pcx", GameMap.image);
    } else if (std::strcmp(c.member, "falling.chk") == 0) {
      EXPECT_EQ(LoadBitMask("falling.chk", GameMap.collision), 0);
    } else {
      LoadResources();
    }
    const std::string log = ReadLog();
    const std::string want = std::string("member \"") + c.member + "\" rejected by its loader: ";
    const size_t at = log.find(want);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(c.reason, at), std::string::npos) << log;
    EXPECT_EQ(log.find("rejected", at + want.size()), std::string::npos) << "one note only:\n" << log;
  }
  // A whole, good archive logs no rejection.
  TearDown();
  SetUp();
  WriteArchive(FullMembers());
  ArchiveLogRearm();
  LoadResources();
  EXPECT_EQ(ReadLog().find("rejected"), std::string::npos) << ReadLog();
}

// The reproduction of the say box fault: a "saybox.sm" whose frame declares a
// huge side and no pixels. The bank must refuse it, so the say window keeps
// its own sizes and its arithmetic stays in range (checked under UBSan).
TEST_F(ResourcesTest, SayBoxFrameOfAbsurdSizeIsRefusedAndTheWindowDrawsSafely) {
  // Covers sides over 4096, one side 0 with the other non-zero, a negative width, and 4097, one
  // past the limit.
  const int32_t sizes[][2] = {{0x7fffffff, 0}, {0, 0x7fffffff}, {0x7fffffff, 0x7fffffff}, {-1, 0}, {4097, 1}};
  for (const auto& wh : sizes) {
    SCOPED_TRACE(std::to_string(wh[0]) + " x " + std::to_string(wh[1]));
    TearDown();
    SetUp();
    WriteArchive(Replaced(FullMembers(), "saybox.sm", BankWithoutPixels(wh[0], wh[1])));
    LoadResources();
    // A refused bank keeps count 0 and frame 0's width and height at 0.
    EXPECT_EQ(SpriteBankTable[4].count, 0);
    EXPECT_EQ(SpriteBankTable[4].width[0], 0);
    EXPECT_EQ(SpriteBankTable[4].height[0], 0);
    std::memset(BackBuffer, 0, kScreenWidth * kScreenHeight);
    SayWindow.x = 9;
    SayWindow.y = 353;
    // With no frame sizes to use, the say window draws only the outline's single corner point,
    // value 250, at (9, 353).
    DrawSayWindow();
    EXPECT_EQ(BackBuffer[353 * kScreenWidth + 9], 250);  // the outline's corner, a single point
  }
}

// A failed extraction still leaves the holder empty. statu.sm has 3 frames, bank index 2 giving b
// + 1, so loading it twice gives 6.
TEST_F(ResourcesTest, ExtractToHolderReleasesTheOldMemberFirst) {
  WriteArchive(FullMembers());
  ExtractedFile.data = static_cast<uint8_t*>(std::malloc(16));
  ExtractedFile.size = 16;
  EXPECT_EQ(ExtractToHolder("missing.sm"), 0);
  EXPECT_EQ(ExtractedFile.data, nullptr);
  EXPECT_EQ(ExtractedFile.size, 0u);
  EXPECT_NE(ExtractToHolder("english.fnt"), 0);
  EXPECT_EQ(ExtractedFile.size, kEnglishFontSize);
  EXPECT_EQ(LoadSpriteBankFile(2, "missing.sm"), 0);
  EXPECT_EQ(SpriteBankTable[2].count, 0);
  EXPECT_EQ(LoadSpriteBankFile(2, "statu.sm"), 1);
  EXPECT_EQ(LoadSpriteBankFile(2, "statu.sm"), 1);
  EXPECT_EQ(SpriteBankTable[2].count, 6);  // a second load appends
}

TEST_F(ResourcesTest, MapSetUpDecodesTheImageAndInstallsMasksAndPalette) {
  std::vector<uint8_t> pcx(128, 0);
  // 0xC3 has its top two bits set, so its low six bits give a run of 3 of the next byte. 0x05 is
  // below 0xC0 and is a literal. The 768 palette bytes follow.
  pcx.insert(pcx.end(), {0xC3, 0x21, 0x05});  // 0x21 0x21 0x21 0x05, then the stream ends
  std::vector<uint8_t> pal = Pattern(768, 90);
  pcx.insert(pcx.end(), pal.begin(), pal.end());
  std::vector<uint8_t> chk = Pattern(kMaskBytes, 1), rdr = Pattern(kMaskBytes + 3, 2);
  WriteArchive({{"falling.pcx", pcx}, {"falling.chk", chk}, {"falling.rdr", rdr}});
  std::memset(GameMap.image, 0x77, 8);
  std::memset(GameMap.collision, 0, kMaskBytes);
  std::memset(GameMap.foreground, 0, kMaskBytes);
  // Only four pixels are decoded, so the 0x77 bytes past them stay untouched. The palette is
  // stored shifted right by 2. The .rdr mask is 3 bytes longer and is still accepted, with
  // kMaskBytes compared.
  EXPECT_EQ(LoadMapImage("falling.pcx", GameMap.image), 0);
  EXPECT_EQ(LoadBitMask("falling.chk", GameMap.collision), 1);
  EXPECT_EQ(LoadBitMask("falling.rdr", GameMap.foreground), 1);
  const uint8_t wantImage[6] = {0x21, 0x21, 0x21, 0x05, 0x77, 0x77};
  EXPECT_EQ(std::memcmp(GameMap.image, wantImage, 6), 0);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(Palette[i / 3][i % 3], pal[i] >> 2) << i;
  EXPECT_TRUE(ShownPaletteIsPalette());
  EXPECT_EQ(std::memcmp(GameMap.collision, chk.data(), kMaskBytes), 0);
  EXPECT_EQ(std::memcmp(GameMap.foreground, rdr.data(), kMaskBytes), 0);
  ASSERT_EQ(ExtractedFile.size, rdr.size());  // the last member stays held
  // GameMap is global, so the masks are cleared again to keep this test's data out of later tests.
  std::memset(GameMap.collision, 0, kMaskBytes);
  std::memset(GameMap.foreground, 0, kMaskBytes);
}

}  // namespace
