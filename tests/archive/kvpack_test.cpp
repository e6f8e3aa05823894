// Tests of the kvpack tool's list and extract commands, run as a process on built archives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "archive_fixture.h"
#include "kvpack_run.h"

TEST_F(KvpackTool, ListsEveryMember) {
  MemberSpec stored;
  stored.name = "font/hangul.fnt";
  stored.data = Pattern(70, 1);
  MemberSpec secret;
  secret.name = "char.sm";
  secret.data = Pattern(5, 2);
  secret.password = "pw";
  // Shown in the Ver column as 1.5. Its 5 bytes pack to 16 when enciphered, so Ratio is 16/5 =
  // 320.0%. The totals give 86/75 = 114.67%, printed as 114.7%.
  secret.version = 15;
  std::string path = WriteTempFile("list.rar", ArchiveBuilder().Member(stored).Member(secret).End().bytes);
  ToolRun r = RunKvpack("list " + path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  Packed Unpacked   Ratio Method Ver  Flags            Name\n"
            "      70       70  100.0% stored 2.0  -                font/hangul.fnt\n"
            "      16        5  320.0% stored 1.5  enciphered       char.sm\n"
            "      86       75  114.7% 2 members\n");
  // -b prints bare names, one per line, with no header or totals.
  r = RunKvpack("list -b " + path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "font/hangul.fnt\nchar.sm\n");
}

// Sizes stay aligned when the totals need more digits than the header words.
TEST_F(KvpackTool, ListAlignsWideSizes) {
  MemberSpec big;
  big.name = "big";
  big.data = Pattern(40, 5);
  big.packed = Pattern(40, 5);
  // Listed in the Method column as m3.
  big.method = 0x33;
  // 3000000000 exceeds 2^31, and the total of 6000000000 needs more than 32 bits. The size columns
  // widen to ten digits, and 40/3000000000 rounds to 0.0%.
  big.unpackSizeOverride = 3000000000;
  ArchiveBuilder b;
  b.Member(big).Member(big).End();
  ToolRun r = RunKvpack("list " + WriteTempFile("wide.rar", b.bytes));
  EXPECT_EQ(r.out,
            "    Packed   Unpacked   Ratio Method Ver  Flags            Name\n"
            "        40 3000000000    0.0% m3     2.0  -                big\n"
            "        40 3000000000    0.0% m3     2.0  -                big\n"
            "        80 6000000000    0.0% 2 members\n");
}

// Every member stays on one line however its name is made; terminal controls never reach the output.
TEST_F(KvpackTool, ListEscapesNamesThatWouldBreakLines) {
  struct Case { std::string stored, shown; };
  // Control bytes, DEL, malformed UTF-8 (0xFF, a lone 0xC3) and the two-byte C1 control 0xC2 0x9B
  // are escaped as \xNN. Valid UTF-8 such as caf\xc3\xa9 passes unchanged.
  const Case cases[] = {{"two\nlines", "two\\x0alines"},          {"red\x1b[31m", "red\\x1b[31m"},
                        {"cr\rtab\tdel\x7f", "cr\\x0dtab\\x09del\\x7f"}, {"caf\xc3\xa9", "caf\xc3\xa9"},
                        {"bad\xff\xc3", "bad\\xff\\xc3"},           {"c1\xc2\x9b", "c1\\xc2\\x9b"},
                        {std::string("nul\0x", 5), "nul\\x00x"}};
  ArchiveBuilder b;
  std::string expected;
  for (const Case& c : cases) {
    MemberSpec m;
    m.name = c.stored;
    m.data = Pattern(3, 1);
    b.Member(m);
    expected += c.shown + "\n";
  }
  std::string path = WriteTempFile("names.rar", b.End().bytes);
  EXPECT_EQ(RunKvpack("list -b " + path).out, expected);
  ToolRun r = RunKvpack("list " + path);
  // One header line, one total line and one line per member: 2 + 7 = 9.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + int(sizeof cases / sizeof cases[0]));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(KvpackTool, DamagedArchivesAreReported) {
  MemberSpec m;
  m.name = "a";
  m.data = Pattern(100, 3);
  Bytes whole = ArchiveBuilder().Member(m).End().bytes;
  struct Case { const char* what; Bytes bytes; const char* reason; };
  // The first 30 bytes end inside a block header; dropping the last 40 ends inside the member's
  // data.
  const Case cases[] = {{"cut inside the data", Bytes(whole.begin(), whole.end() - 40), "member data cut off"},
                        {"not an archive", Bytes(64, 'x'), "not a RAR archive"},
                        {"cut inside a header", Bytes(whole.begin(), whole.begin() + 30), "block header cut off"}};
  for (const Case& c : cases) {
    ToolRun r = RunKvpack("list " + WriteTempFile("damaged.rar", c.bytes));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST_F(KvpackTool, ExtractWritesOnlyOnSuccess) {
  MemberSpec m;
  m.name = "data/snow.sm";
  m.data = Pattern(333, 4);
  m.password = "pw";
  std::string path = WriteTempFile("x.rar", ArchiveBuilder().Member(m).End().bytes);
  std::string out = TestTempDir() + "/snow.out";
  struct Case { std::string arguments; int status; bool written; };
  // In C++ "\\\\" is two backslashes, and the unquoted shell turns them into one. kvpack thus gets
  // DATA\SNOW.SM, which must match data/snow.sm across case and separator. Status 2 marks a
  // missing -o or a missing value after it.
  const Case cases[] = {{"extract " + path + " DATA\\\\SNOW.SM -o " + out + " -p pw", 0, true},
                        {"extract " + path + " data/snow.sm -o " + out + " -p wrong", 1, false},
                        {"extract " + path + " absent -o " + out, 1, false},
                        {"extract " + path + " data/snow.sm", 2, false},
                        {"extract " + path + " data/snow.sm -o", 2, false}};
  for (const Case& c : cases) {
    // Removed first, so Exists reports only what this case wrote.
    std::remove(out.c_str());
    ToolRun r = RunKvpack(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_EQ(Exists(out), c.written) << c.arguments;
    if (c.written) {
      std::string bytes = ReadTextFile(out);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), m.data);
    }
    // Failures with status 1 give exactly one line on stderr.
    if (c.status == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// Members written by kvpack create come back byte for byte through kvpack extract,
// for text, image-like, sampled-sound-like, random and empty members, in plain,
// solid, enciphered and stored archives.
TEST_F(KvpackTool, CreateThenExtractRoundTrips) {
  // Skips when create reports itself not built, so list and extract are still tested.
  if (RunKvpack("create").err.find("not built") != std::string::npos) GTEST_SKIP() << "create is not built";
  std::string dir = TestTempDir() + "/sources";
  mkdir(dir.c_str(), 0700);
  Bytes text, image, sound;
  const char* words[] = {"snow ", "falls ", "on ", "the ", "pines\n"};
  // i = i*7+3 (mod 2^32) picks words in a repeating but uneven order until the text reaches 70000
  // bytes.
  for (uint32_t i = 0; text.size() < 70000; i = i * 7 + 3)
    for (const char* w = words[i % 5]; *w; w++) text.push_back(uint8_t(*w));
  // Rows of 300 bytes made of runs of 30 equal values stepping by 20. Each row adds 0 to 2, so
  // neighbouring rows differ a little.
  for (uint32_t i = 0; i < 90000; i++) image.push_back(uint8_t((i % 300) / 30 * 20 + (i / 300) % 3));
  // A sine of amplitude 90 around 128, plus 0 to 2 of jitter, stays within 38..220 and fits a
  // byte.
  for (uint32_t i = 0; i < 60000; i++) sound.push_back(uint8_t(128 + 90 * std::sin(i * 0.02) + i % 3));
  const std::vector<std::pair<std::string, Bytes>> members = {
      {"text.txt", text}, {"image.pcx", image}, {"sound.raw", sound}, {"noise.bin", Pattern(20000, 9)}, {"empty", {}}};
  std::string names;
  for (const auto& m : members) {
    WriteTempFile("sources/" + m.first, m.second);
    names += " " + m.first;
  }
  struct Case { const char* options; const char* password; };
  const Case cases[] = {{"", nullptr},        {"--solid", nullptr},         {"-p pw1", "pw1"},
                        {"--solid -p pw2", "pw2"}, {"--store -p pw3", "pw3"}, {"--level 5", nullptr}};
  std::string archive = TestTempDir() + "/made.rar", out = TestTempDir() + "/made.out";
  for (const Case& c : cases) {
    ToolRun made = RunKvpack("create " + archive + " -C " + dir + " " + c.options + names);
    ASSERT_EQ(made.status, 0) << c.options << ": " << made.err;
    EXPECT_EQ(RunKvpack("list " + archive).status, 0) << c.options;
    for (const auto& m : members) {
      // Removed so a file left by the previous member cannot pass for this one.
      std::remove(out.c_str());
      std::string password = c.password ? std::string(" -p ") + c.password : "";
      ToolRun r = RunKvpack("extract " + archive + " " + m.first + " -o " + out + password);
      EXPECT_EQ(r.status, 0) << c.options << " " << m.first << ": " << r.err;
      std::string bytes = ReadTextFile(out);
      EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == m.second) << c.options << " " << m.first;
    }
  }
}
