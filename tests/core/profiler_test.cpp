// profiler_test.cpp: section timing, shares, the line text, the on-screen list and "profile.txt".
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "core/shell_fixture.h"
#include "game/profiler_list.h"

namespace {

// The twelve sections of the frame loop, as the scene registers them.
const SectionInfo kTwelve[12] = {
    {"MAINLOOP", 0},          {"MESSAGE PROCESS", 1},  {"DRAW", 1},          {"DRAW BACKGROUND", 2},
    {"DRAW HERO", 2},         {"SPREAD SNOW", 2},      {"DRAW STATU WINDOW", 2}, {"DRAW SAY WINDOW", 2},
    {"DRAW SAY BOX", 3},      {"DRAW SAY ILLERST", 3}, {"PRINT PROFILE LIST", 2}, {"FLIPING", 2},
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShellState(); }
  // Registers the sections in order, so section n has kTwelve[n]'s name and depth.
  void AddTwelve() {
    for (const SectionInfo& s : kTwelve) Profiler.AddSection(s);
  }
  std::string Line(int n) {
    char text[200];
    Profiler.FormatLine(n, text, sizeof text);
    return text;
  }
};

TEST_F(ProfilerTest, LineText) {
  struct Case {
    double total;
    uint32_t frames;
    int32_t share;
    const char* text;
  };
  // The average is the truncated total divided by the frames, for example 2999.9 becomes 2999 and
  // 2999 / 1000 = 2, while 7 / 2 = 3. The share is in thousandths of a percent: 99232 prints
  // 99.232, and 5007 prints 5.7.
  const Case cases[] = {
      {16000.0, 1000, 100000, "DRAW 16ms %100.0"},
      {999.0, 1000, 5007, "DRAW 0ms %5.7"},      // remainder without leading zeros
      {1000.0, 1000, 99232, "DRAW 1ms %99.232"},
      {2999.9, 1000, 50, "DRAW 2ms %0.50"},      // total truncated, then divided
      {7.0, 2, 0, "DRAW 3ms %0.0"},
  };
  Profiler.AddSection(SectionInfo{"DRAW", 1});
  for (const Case& c : cases) {
    Profiler.snapshot[0].total = c.total;
    Profiler.snapshot[0].share = c.share;
    Profiler.frameCount = c.frames;
    EXPECT_EQ(Line(0), c.text);
  }
}

// The line is built without the formatter; it must read exactly as
// "%s %dms %%%d.%d" does, cut the same way, over a table of names, averages
// and shares (huge, negative and out-of-range values included).
TEST_F(ProfilerTest, LineTextMatchesTheFormatter) {
  std::string longest(99, 'N');
  longest[0] = 'L';
  const char* names[] = {"MAINLOOP", "", "A", "PRINT PROFILE LIST", longest.c_str()};
  const double totals[] = {0.0, 0.9, 7.0, 999.0, 16000.0, 2999.9, 123456789.0, 2147483647.0, 2147483648.0,
                           4294967295.0, 1e12, -5.0};
  const uint32_t frames[] = {0, 1, 2, 3, 1000, 4294967295u};
  const int32_t shares[] = {0, 1, 9, 10, 50, 999, 1000, 5007, 99232, 100000, 2147483647, -1, -100000, INT32_MIN};
  const int sizes[] = {200, 160, 30, 5, 1};
  for (const char* name : names) {
    SectionInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", name);
    // Zeroing the profiler resets its section count, so AddSection puts this name at index 0.
    std::memset(static_cast<void*>(&Profiler), 0, sizeof Profiler);
    Profiler.AddSection(info);
    for (double total : totals) {
      for (uint32_t count : frames) {
        for (int32_t share : shares) {
          Profiler.snapshot[0].total = total;
          Profiler.snapshot[0].share = share;
          Profiler.frameCount = count;
          // The model clamps the total to 0..4294967295, truncates it to uint32 and divides by
          // frames, giving 0 for no frames. So 1e12 over 1 frame prints as int -1, and -5.0 gives
          // 0.
          const double clamped = total > 4294967295.0 ? 4294967295.0 : (total > 0.0 ? total : 0.0);
          const uint32_t average = count != 0 ? static_cast<uint32_t>(clamped) / count : 0;
          // The share is split as unsigned: -1 becomes 4294967295, printed 4294967 and 295, and
          // INT32_MIN gives 2147483 and 648.
          const uint32_t shareBits = static_cast<uint32_t>(share);
          for (int size : sizes) {
            char expected[256], got[256];
            std::snprintf(expected, static_cast<size_t>(size), "%s %dms %%%d.%d", name, static_cast<int>(average),
                          static_cast<int>(shareBits / 1000), static_cast<int>(shareBits % 1000));
            // Pre-filling with 'x' exposes any byte written at or past size; size 1 leaves room
            // for the terminator only.
            std::memset(got, 'x', sizeof got);
            Profiler.FormatLine(0, got, size);
            ASSERT_STREQ(got, expected) << name << " total " << total << " frames " << count << " share " << share
                                        << " size " << size;
            ASSERT_EQ(got[size], 'x') << "nothing written past the buffer";
          }
        }
      }
    }
  }
}

TEST_F(ProfilerTest, AddSectionKeepsNameDepthAndZeroesTheRecord) {
  // Non-zero values planted in live[1] show that AddSection clears the record it fills.
  Profiler.live[1] = SectionTiming{5, 6, 7.0, 8};
  AddTwelve();
  EXPECT_EQ(Profiler.sectionCount, 12);
  EXPECT_STREQ(Profiler.names[9], "DRAW SAY ILLERST");
  EXPECT_EQ(Profiler.depths[8], 3);
  EXPECT_EQ(Profiler.live[1].total, 0.0);
  EXPECT_EQ(Profiler.live[1].start, 0u);
}

TEST_F(ProfilerTest, SectionsMeasureUnsignedDifferencesAcrossAWrap) {
  AddTwelve();
  // The begin at 0xFFFFFFFE and end at 3 differ by 5 in unsigned 32-bit arithmetic.
  HeadlessSetTime(0xFFFFFFFEu);
  Profiler.BeginSection(3);
  HeadlessSetTime(3);
  Profiler.EndSection(3);
  EXPECT_EQ(Profiler.live[3].total, 5.0);
  EXPECT_EQ(Profiler.live[3].end, 3u);
  HeadlessSetTime(10);
  // 10 - 0xFFFFFFFE wraps to 12, added to the 5 already held.
  Profiler.EndSection(3);  // an end without a fresh begin measures from the last begin
  EXPECT_EQ(Profiler.live[3].total, 5.0 + 12.0);
}

TEST_F(ProfilerTest, FinishFrameSharesOfSectionZero) {
  struct Case {
    double totals[3];
    int32_t shares[3];
  };
  // Each share is total * 100000 / section 0's total, for example 50 / 200 gives 25000 and 1 / 3
  // gives 33333.
  const Case cases[] = {
      {{200.0, 50.0, 150.0}, {100000, 25000, 75000}},
      {{3.0, 1.0, 2.0}, {100000, 33333, 66666}},  // truncated toward zero
      {{0.0, 0.0, 0.0}, {0, 0, 0}},               // nothing measured yet: no shares
  };
  for (const Case& c : cases) {
    SetUp();
    // SetUp has just cleared the section count, so these land at 0..2.
    for (int i = 0; i < 3; ++i) Profiler.AddSection(kTwelve[i]);
    for (int i = 0; i < 3; ++i) Profiler.live[i].total = c.totals[i];
    Profiler.FinishFrame();
    EXPECT_EQ(Profiler.finished, 1);
    EXPECT_EQ(Profiler.frameCount, 1u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Profiler.live[i].share, c.shares[i]) << c.totals[0] << " " << i;
      EXPECT_EQ(Profiler.snapshot[i].share, c.shares[i]);
      EXPECT_EQ(Profiler.snapshot[i].total, c.totals[i]);
    }
  }
}

TEST_F(ProfilerTest, ListIsEmptyBeforeTheFirstFinishedFrame) {
  AddTwelve();
  DrawProfileList();
  // Without a FinishFrame nothing is drawn, so every back-buffer byte stays 0.
  for (uint8_t b : BackBuffer) ASSERT_EQ(b, 0);
}

// Boxes of colour 1, one per line, 16 rows apart from y = 100, indented 16
// per depth from x = 20, each as wide as its text at 8 pixels a character.
TEST_F(ProfilerTest, ListGeometry) {
  AddTwelve();
  Profiler.FinishFrame();  // all totals 0: every line reads "<name> 0ms %0.0"
  DrawProfileList();
  auto at = [](int x, int y) { return BackBuffer[y * 640 + x]; };
  for (int n = 0; n < 12; ++n) {
    const int y = 100 + 16 * n;
    const int x = 20 + 16 * kTwelve[n].depth;
    // The right edge is inclusive: x + 8 per character is still colour 1, and the next pixel is
    // not.
    const int right = x + 8 * static_cast<int>(std::strlen(kTwelve[n].name) + std::strlen(" 0ms %0.0"));
    EXPECT_EQ(at(right, y + 1), 1) << n;
    EXPECT_EQ(at(right + 1, y + 1), 0) << n;
    EXPECT_EQ(at(x - 1, y + 1), 0) << n;
  }
  // The twelfth line sits at depth 2 (x = 52) and starts at y = 276; its box reaches row 292.
  EXPECT_EQ(at(52, 292), 1) << "the last box ends at row 292";
  EXPECT_EQ(at(52, 293), 0);
  EXPECT_EQ(at(51, 292), 0);
  EXPECT_EQ(at(67, 100 + 16 * 8 + 1), 0) << "depth 3 starts at x = 68";
  EXPECT_EQ(at(68 + 8 * 21, 100 + 16 * 8 + 1), 1);
  EXPECT_EQ(at(20, 99), 0) << "the first box starts at row 100";
}

TEST_F(ProfilerTest, ProfileFileHasTwelveIndentedLines) {
  InTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  AddTwelve();
  Profiler.live[0].total = 40.0;
  Profiler.live[2].total = 10.0;
  Profiler.FinishFrame();
  // Two frames make frameCount 2, and the totals kept in the snapshot give 40 / 2 = 20ms for
  // MAINLOOP and 10 / 2 = 5ms for DRAW. DRAW's share is 10 / 40 = 25%.
  Profiler.FinishFrame();
  Profiler.WriteProfileFile();
  // The file is written to the current directory, which is the temporary folder.
  std::ifstream in("profile.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  std::stringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "MAINLOOP 20ms %100.0");
  EXPECT_EQ(lines[2], "\tDRAW 5ms %25.0");
  EXPECT_EQ(lines[3], "\t\tDRAW BACKGROUND 0ms %0.0");
  EXPECT_EQ(lines[8], "\t\t\tDRAW SAY BOX 0ms %0.0");
  for (int n = 0; n < 12; ++n) {
    const std::string tabs(kTwelve[n].depth, '\t');
    EXPECT_EQ(lines[n].compare(0, tabs.size() + std::strlen(kTwelve[n].name), tabs + kTwelve[n].name), 0) << n;
    // Exactly depth tabs precede each name, no more.
    EXPECT_NE(lines[n][tabs.size()], '\t') << n;
  }
}

TEST_F(ProfilerTest, UncreatableProfileFileIsSkipped) {
  InTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // A folder named profile.txt makes the file uncreatable; WriteProfileFile must return and leave
  // the folder as it was.
  ASSERT_EQ(mkdir("profile.txt", 0755), 0);  // a folder stands where the file would go
  AddTwelve();
  Profiler.FinishFrame();
  Profiler.WriteProfileFile();
  struct stat st;
  ASSERT_EQ(stat("profile.txt", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
