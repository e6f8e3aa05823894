// Tests of ArchiveExtract over small built archives: block walk, names, stored and enciphered members, log.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "archive/archive.h"
#include "archive_fixture.h"

namespace {

// Extraction whose log entries (only the ones it wrote) are returned too.
struct Logged {
  // Result of the second Extract call only; the warm-up call's result is dropped.
  Extraction e;
  std::string log;
};

// Writes the archive to a temp file and extracts the requested member, returning that call's
// result and only the log text it appended. The warm-up call uses a name no test builds, and the
// size is measured after it. So the log head and whatever the warm-up wrote fall before the cut,
// and l.log holds just the entries of the real call.
Logged ExtractLogged(const Bytes& archive, const char* member, const char* password = nullptr) {
  std::string path = WriteTempFile("archive.rar", archive);
  Extract(path, "warm-up-creates-the-log");  // the log exists from here on
  size_t before = ReadTextFile(ArchiveLogPath()).size();
  Logged l{Extract(path, member, password), ""};
  // Everything past the size recorded before the call is new; if nothing was written this is
  // empty.
  l.log = ReadTextFile(ArchiveLogPath()).substr(before);
  return l;
}

// Counts occurrences, including overlapping ones, because each search resumes one character after
// the last hit: Count("aaa", "aa") is 2.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Sets only the name and the data; every other MemberSpec field keeps its default.
MemberSpec Stored(const std::string& name, const Bytes& data) {
  MemberSpec m;
  m.name = name;
  m.data = data;
  return m;
}

}  // namespace

// Name matching ignores case and treats '\\' and '_' like '/': "DATA\\CHAR.SM" and "data_char.sm"
// both find "data/char.sm". With two members named "twice.dat", the first one (b) is returned.
// "twice" fails, so the whole name must match, not a prefix.
TEST(Extract, FindsMembersByName) {
  const Bytes a = Pattern(100, 1), b = Pattern(37, 2), c = Pattern(5, 3);
  Bytes archive = ArchiveBuilder()
                      .Member(Stored("data/char.sm", a))
                      .Member(Stored("twice.dat", b))
                      .Member(Stored("twice.dat", c))
                      .End()
                      .bytes;
  struct Case { const char* request; int result; Bytes data; };
  const Case cases[] = {{"DATA\\CHAR.SM", 1, a}, {"data_char.sm", 1, a}, {"twice.dat", 1, b},
                        {"absent.dat", 0, {}},   {"twice", 0, {}}};
  for (const Case& c : cases) {
    Logged l = ExtractLogged(archive, c.request);
    EXPECT_EQ(l.e.result, c.result) << c.request;
    EXPECT_EQ(l.e.data, c.data) << c.request;
    // Checked on every case, the successful ones too.
    EXPECT_TRUE(l.e.bufferNullOnFailure) << c.request;
  }
}

// An absent member leaves exactly three log entries, each with its message line indented 14
// spaces: the start, the reason and the failure line reporting 0 bytes allocated.
TEST(Extract, AbsentMemberLogsStartReasonAndFailure) {
  Logged l = ExtractLogged(ArchiveBuilder().Member(Stored("a", {1})).End().bytes, "b");
  EXPECT_EQ(l.e.result, 0);
  EXPECT_EQ(Count(l.log, "              - "), 3u) << l.log;
  EXPECT_EQ(Count(l.log, "Extracting >b< from >"), 1u);
  EXPECT_EQ(Count(l.log, "              - member not found in the archive\n"), 1u) << l.log;
  EXPECT_EQ(Count(l.log, "- Error - couldn't extract >b< and allocated 0 Bytes of unused memory!\n"), 1u);
}

// A zero-length member still counts as found: result 1, empty data, and a success line with 0
// bytes.
TEST(Extract, ZeroByteMember) {
  Logged l = ExtractLogged(ArchiveBuilder().Member(Stored("empty", {})).End().bytes, "empty");
  EXPECT_EQ(l.e.result, 1);
  EXPECT_TRUE(l.e.data.empty());
  EXPECT_EQ(Count(l.log, "Extracted 0 Bytes."), 1u);
}

// Marker and main-header variants. A null marker and "Vorkan!" are both accepted. A main header 7
// bytes longer is skipped by its declared size. Markers starting "RE~^" are logged as the old
// format, and the other two as unknown. Every refused case also logs "Not a RAR file".
TEST(Extract, MarkersAndMainHeader) {
  const Bytes data = Pattern(40, 4);
  struct Case { const char* marker; int mainExtra; int result; const char* log; };
  const Case cases[] = {
      {nullptr, 0, 1, "Extracted 40 Bytes."},
      {"Vorkan!", 0, 1, "Extracted 40 Bytes."},
      {nullptr, 7, 1, "Extracted 40 Bytes."},  // main header of 20 bytes
      {"RE~^abc", 0, 0, "Attention: format as OLD detected! Can't handel archive!"},
      {"Rar!\x1A\x07\x01", 0, 0,
       "unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT supported!)"},
      {"REbuild", 0, 0, "unknown archive type"},
  };
  for (const Case& c : cases) {
    // The builder's second and third arguments set the marker and the extra main-header bytes;
    // each case's log line must appear exactly once.
    Logged l = ExtractLogged(ArchiveBuilder(0, c.marker, c.mainExtra).Member(Stored("m", data)).End().bytes, "m");
    EXPECT_EQ(l.e.result, c.result) << c.log;
    EXPECT_EQ(Count(l.log, c.log), 1u) << l.log;
    if (!c.result) {
      EXPECT_EQ(Count(l.log, "Not a RAR file"), 1u);
    }
  }
}

// Blocks that are neither members nor the end block are skipped by their sizes. For the second
// block that means its header plus the 8 added bytes; landing anywhere else would miss "second".
TEST(Extract, OtherBlocksAreSteppedOver) {
  const Bytes data = Pattern(64, 5);
  ArchiveBuilder archive;
  archive.Member(Stored("first", {9}))
      .Block(0x75, 0, {1, 2, 3, 4, 5, 6})                                   // comment
      .Block(0x7A, 0x8000, {8, 0, 0, 0}, Pattern(8, 6))                     // 8 bytes of added data
      .Member(Stored("second", data))
      .End();
  Logged l = ExtractLogged(archive.bytes, "second");
  EXPECT_EQ(l.e.result, 1);
  EXPECT_EQ(l.e.data, data);
}

// A sub-block ends the walk: members after it can't be found, but a member before it still
// extracts.
TEST(Extract, SubBlockStopsTheSearch) {
  Bytes archive =
      ArchiveBuilder().Member(Stored("a", {1})).Block(0x77, 0, {0, 0, 0, 0}).Member(Stored("b", {2})).End().bytes;
  Logged l = ExtractLogged(archive, "b");
  EXPECT_EQ(l.e.result, 0);
  EXPECT_EQ(Count(l.log, "Sorry, sub-headers not supported."), 1u);
  EXPECT_EQ(ExtractLogged(archive, "a").e.result, 1);  // found before the sub-block
}

// A header CRC mismatch is logged as "file header broken" but the member still extracts. Extra
// header bytes after the name are skipped silently. A following member makes the requested one not
// the last block.
TEST(Extract, HeaderShapes) {
  const Bytes data = Pattern(50, 7);
  struct Case { const char* what; MemberSpec member; const char* request; int broken; };
  MemberSpec crc = Stored("m", data);
  crc.breakHeaderCrc = true;
  MemberSpec longHeader = Stored("m", data);
  longHeader.extraHeader = Pattern(23, 8);  // a file comment or other fields after the name
  MemberSpec longName = Stored(std::string(300, 'n'), data);
  // A 300-byte stored name is matched by its first 259 characters, and reading it is logged as a
  // broken header.
  const std::string cut(259, 'n');
  const Case cases[] = {{"header CRC mismatch", crc, "m", 1},
                        {"long file header", longHeader, "m", 0},
                        {"300-byte name", longName, cut.c_str(), 1}};
  for (const Case& c : cases) {
    Logged l = ExtractLogged(ArchiveBuilder().Member(c.member).Member(Stored("next", {7})).End().bytes, c.request);
    EXPECT_EQ(l.e.result, 1) << c.what;
    EXPECT_EQ(l.e.data, data) << c.what;
    EXPECT_EQ(Count(l.log, "file header broken"), size_t(c.broken)) << c.what;
  }
}

// Each of these unpack versions is refused with "unknown compression method" and result 0.
TEST(Extract, VersionOutsideTheAcceptedRange) {
  for (uint8_t version : {12, 21, 29}) {
    MemberSpec m = Stored("m", {1, 2, 3});
    m.version = version;
    Logged l = ExtractLogged(ArchiveBuilder().Member(m).End().bytes, "m");
    EXPECT_EQ(l.e.result, 0) << int(version);
    EXPECT_EQ(Count(l.log, "unknown compression method"), 1u);
  }
}

TEST(Extract, EncipheredStoredMembers) {
  // Sizes around the cipher block: the last block reaches past the member's end.
  for (size_t size : {1, 15, 16, 17, 21, 100}) {
    MemberSpec m = Stored("secret.bin", Pattern(size, 20));
    m.password = "s3cr3t";
    // The packed bytes are the data itself, so deciphering is the only step between the archive
    // and the output.
    m.packed = m.data;
    Bytes archive = ArchiveBuilder().Member(m).End().bytes;
    Extraction ok = ExtractLogged(archive, "secret.bin", "s3cr3t").e;
    EXPECT_EQ(ok.result, 1) << size;
    EXPECT_EQ(ok.data, m.data) << size;
    // A password differing only in case, a null password and an empty one all fail at the CRC
    // check, with the buffer left null.
    for (const char* wrong : {"s3cr3T", (const char*)nullptr, ""}) {
      Logged l = ExtractLogged(archive, "secret.bin", wrong);
      EXPECT_EQ(l.e.result, 0) << size;
      EXPECT_TRUE(l.e.bufferNullOnFailure);
      EXPECT_EQ(Count(l.log, "CRC32 error - file couldn't be decompressed correctly!"), 1u) << l.log;
    }
  }
}

// Version 15 with a password uses the old cipher, which is refused. GE is used because the message
// may be logged more than once.
TEST(Extract, OldCipherIsNotDeciphered) {
  MemberSpec m = Stored("old", Pattern(32, 21));
  m.password = "pw";
  m.packed = m.data;
  m.version = 15;
  Logged l = ExtractLogged(ArchiveBuilder().Member(m).End().bytes, "old", "pw");
  EXPECT_EQ(l.e.result, 0);
  EXPECT_GE(Count(l.log, "Old Crypt() not supported!"), 1u);
}

// No end block is written. Cutting 30 bytes ends the archive inside the 64 data bytes; cutting 70
// also removes the end of the header. A huge declared size or one past the stored data must fail
// with a null buffer, not produce output.
TEST(Extract, DamagedSizesFailCleanly) {
  struct Case { const char* what; int64_t unpackSize; size_t cutAtEnd; };
  const Case cases[] = {{"huge declared size", 0xFFFFFFF0, 0},
                        {"size beyond the stored data", 200, 0},
                        {"archive cut inside the data", -1, 30},
                        {"archive cut inside the header", -1, 70}};
  for (const Case& c : cases) {
    MemberSpec m = Stored("m", Pattern(64, 22));
    m.unpackSizeOverride = c.unpackSize;
    Bytes archive = ArchiveBuilder().Member(m).bytes;
    archive.resize(archive.size() - c.cutAtEnd);
    Logged l = ExtractLogged(archive, "m");
    EXPECT_EQ(l.e.result, 0) << c.what;
    EXPECT_TRUE(l.e.bufferNullOnFailure) << c.what;
  }
}

TEST(Extract, BadArgumentsFail) {
  std::string path = WriteTempFile("n.rar", ArchiveBuilder().Member(Stored("m", {1})).End().bytes);
  uint8_t* buffer = nullptr;
  uint32_t size = 5;
  // A null member name fails and still resets the outputs: the buffer stays null and size drops
  // from 5 to 0.
  EXPECT_EQ(ArchiveExtract(&buffer, &size, nullptr, path.c_str(), nullptr), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ArchiveExtract(&buffer, &size, "m", nullptr, nullptr), 0);
  EXPECT_EQ(ArchiveExtract(nullptr, &size, "m", path.c_str(), nullptr), 0);
  EXPECT_EQ(Extract(TestTempDir() + "/does-not-exist.rar", "m").result, 0);
  // Over-long arguments are refused, not cut: a cut path could name another file.
  auto padded = [](size_t length) {  // the same file, its path padded with "./" to length
    std::string dir = TestTempDir() + "/", rest = "n.rar";
    std::string dots;
    while (dir.size() + dots.size() + rest.size() < length) dots += "./";
    return dir + dots + rest;
  };
  // Whatever the parity of the temp dir's length, padded(258) stays within the 259-character limit
  // used below.
  ASSERT_LE(padded(258).size(), 259u);
  EXPECT_EQ(Extract(padded(300), "m").result, 0);
  // A 260-character requested name is refused outright, unlike a stored name, which is matched by
  // its first 259 characters.
  EXPECT_EQ(Extract(path, (std::string(259, 'm') + "x").c_str()).result, 0);
  EXPECT_EQ(Extract(padded(258), "m").result, 1);
}

TEST(ArchiveLog, HeadAndEntryFormat) {
  // The whole-file regex match below needs the log to start with the head, which follows the
  // rearm; "Debug log" appearing once shows the second call adds no second head.
  ArchiveLogRearm();
  std::string path = WriteTempFile("log.rar", ArchiveBuilder().Member(Stored("m", {1, 2})).End().bytes);
  ASSERT_EQ(Extract(path, "m", "pw").result, 1);
  ASSERT_EQ(Extract(path, "m").result, 1);
  std::string logPath = ArchiveLogPath();
  EXPECT_EQ(logPath, TestTempDir() + "/debug_archive.txt");
  EXPECT_EQ(logPath.find('\\'), std::string::npos);
  std::string log = ReadTextFile(logPath);
  // Head: title, underline, build timestamp line, blank line, then entries. Each entry has a
  // right-aligned 8-digit millisecond time, line and source, and an indented message line.
  const std::regex head(
      "Debug log of Vorkan's ZIRAzuvEve\n~\\^~{28}\\^~\n"
      "\\(executable compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}\\)\n\n"
      "( [ 0-9]{7}[0-9] ms \\(line [0-9]+ in [^\n]*\\):\n {14}- [^\n]*\n)+");
  EXPECT_TRUE(std::regex_match(log, head)) << log;
  EXPECT_EQ(Count(log, "Debug log"), 1u);
  // The password itself never reaches the log, only its length.
  EXPECT_EQ(Count(log, "              - Extracting >m< from >" + path + "< (password is >*2 characters*<)...\n"), 1u);
  EXPECT_EQ(Count(log, "pw<"), 0u);
  // A null password is logged as "(null)" rather than as a length.
  EXPECT_EQ(Count(log, "(password is >(null)<)"), 1u);
  // One success line per call, so exactly two.
  EXPECT_EQ(Count(log, "              - Extracted 2 Bytes.\n"), 2u);
}

TEST(ArchiveLog, MissingFolderMeansNoLogButWorkingExtraction) {
  std::string path = WriteTempFile("nolog.rar", ArchiveBuilder().Member(Stored("m", {3})).End().bytes);
  // The log lives under TMPDIR, so pointing it at a missing folder, then rearming, leaves no log
  // to read while extraction still succeeds.
  setenv("TMPDIR", (TestTempDir() + "/no-such-folder").c_str(), 1);
  ArchiveLogRearm();
  EXPECT_EQ(Extract(path, "m").result, 1);
  EXPECT_EQ(ReadTextFile(ArchiveLogPath()), "");
  // Restores TMPDIR and rearms so later tests log to the temp dir again.
  setenv("TMPDIR", TestTempDir().c_str(), 1);
  ArchiveLogRearm();
}
