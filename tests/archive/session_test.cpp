// Tests of the reader across calls (kept archive, reused window) and of its hostile-input and log safety.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "archive/archive.h"
#include "archive_fixture.h"

namespace {

void Literals(StreamWriter& w, Bytes& out, const Bytes& bytes) {
  for (uint8_t b : bytes) w.Literal(b);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A solid stream of `count` members; each after the first reaches back into the
// one before it and the third also repeats a far match, so every member depends
// on the decoder state the members before it left.
struct SolidSet {
  std::vector<std::string> names;
  std::vector<Bytes> data;
  std::vector<MemberSpec> specs;
};

SolidSet MakeSolidSet(int count, uint32_t seed, const char* password = nullptr) {
  SolidSet s;
  Bytes all;
  for (int k = 0; k < count; k++) {
    StreamWriter w;
    size_t start = all.size();
    if (k == 0) w.Tables();
    Literals(w, all, Pattern(40 + 13 * k, seed + uint32_t(k)));
    uint32_t distance = uint32_t(all.size() - start + 17);
    if (distance > all.size()) distance = uint32_t(all.size());
    w.Long(30, distance);
    ApplyCopy(all, 30, distance);
    w.Symbol(256);
    ApplyCopy(all, 30, distance);
    s.names.push_back("member" + std::to_string(k) + ".bin");
    s.data.push_back(Bytes(all.begin() + long(start), all.end()));
    MemberSpec m = Compressed(s.names.back(), s.data.back(), w.Finish(), k ? 0x10 : 0);
    m.password = password;
    s.specs.push_back(m);
  }
  return s;
}

Bytes SolidArchive(const SolidSet& s) {
  ArchiveBuilder b(0x08);
  for (const MemberSpec& m : s.specs) b.Member(m);
  return b.End().bytes;
}

size_t LogCount(const std::string& what) {
  std::string log = ReadTextFile(ArchiveLogPath());
  size_t n = 0;
  for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) n++;
  return n;
}

// What a reader starting afresh returns for the request.
Extraction ColdExtract(const std::string& path, const char* member, const char* password = nullptr) {
  ArchiveCloseSession();
  Extraction e = Extract(path, member, password);
  ArchiveCloseSession();
  return e;
}

}  // namespace

// Requests in any order give what a fresh reader gives: later members continue
// the kept stream, earlier ones and repeats start again.
TEST(ReaderSession, AnyRequestOrderMatchesAFreshReader) {
  for (const char* password : {(const char*)nullptr, "solid pw"}) {
    SolidSet s = MakeSolidSet(5, 80, password);
    std::string path = WriteTempFile("session.rar", SolidArchive(s));
    const int orders[][6] = {{0, 1, 2, 3, 4, -1}, {1, 3, 4, 0, 2, 4}, {4, 4, 2, 3, 1, 0}, {0, 2, 1, 2, 3, 4}};
    for (const auto& order : orders) {
      ArchiveCloseSession();
      for (int k : order) {
        if (k < 0) continue;
        Extraction e = Extract(path, s.names[size_t(k)].c_str(), password);
        EXPECT_EQ(e.result, 1) << k;
        EXPECT_EQ(e.data, s.data[size_t(k)]) << k;
      }
    }
    // Another password in between: the kept stream was deciphered with the first.
    if (password) {
      ArchiveCloseSession();
      EXPECT_EQ(Extract(path, s.names[0].c_str(), password).result, 1);
      EXPECT_EQ(Extract(path, s.names[1].c_str(), "other pw").result, 0);
      EXPECT_EQ(Extract(path, s.names[2].c_str(), password).data, s.data[2]);
    }
  }
}

// A name that occurs twice: the first in archive order, even when the kept
// position lies between the two.
TEST(ReaderSession, DuplicateNameGivesTheFirstMember) {
  SolidSet s = MakeSolidSet(4, 90);
  s.specs[3].name = s.names[1];
  std::string path = WriteTempFile("dup.rar", SolidArchive(s));
  ArchiveCloseSession();
  EXPECT_EQ(Extract(path, s.names[2].c_str()).data, s.data[2]);
  Extraction e = Extract(path, s.names[1].c_str());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, s.data[1]);
}

// The file changed under the same name and size: the kept state is not used.
TEST(ReaderSession, ReplacedArchiveIsReadAfresh) {
  SolidSet a = MakeSolidSet(3, 100), b = MakeSolidSet(3, 200);
  Bytes first = SolidArchive(a), second = SolidArchive(b);
  ASSERT_EQ(first.size(), second.size());
  std::string path = WriteTempFile("replaced.rar", first);
  ArchiveCloseSession();
  EXPECT_EQ(Extract(path, a.names[0].c_str()).data, a.data[0]);
  WriteTempFile("replaced.rar", second);  // same path, same size, written at once
  Extraction e = Extract(path, b.names[1].c_str());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, b.data[1]);
}

// In an archive that is not solid every member is decoded alone, so one flagged
// as continuing a stream gives the same bytes whatever was extracted before it.
TEST(ReaderSession, NonSolidMembersNeverContinueTheKeptStream) {
  StreamWriter w1, w2;
  Bytes one, two;
  w1.Tables();
  Literals(w1, one, Pattern(70, 110));
  w2.Tables();
  Literals(w2, two, {'z'});
  w2.Long(20, 60);  // before the member's own data: zeros from a fresh window
  two.resize(21, 0);
  Bytes archive = ArchiveBuilder()
                      .Member(Compressed("one", one, w1.Finish()))
                      .Member(Compressed("two", two, w2.Finish(), 0x10))
                      .End()
                      .bytes;
  std::string path = WriteTempFile("flat.rar", archive);
  Extraction cold = ColdExtract(path, "two");
  EXPECT_EQ(cold.result, 1);
  EXPECT_EQ(cold.data, two);
  EXPECT_EQ(Extract(path, "one").data, one);
  Extraction warm = Extract(path, "two");
  EXPECT_EQ(warm.result, 1);
  EXPECT_EQ(warm.data, two);
}

// A solid member that failed its check: the next request still gives the bytes
// a fresh reader gives.
TEST(ReaderSession, MemberAfterAFailedOneInTheSameStream) {
  SolidSet s = MakeSolidSet(4, 120);
  s.specs[1].data[0] ^= 1;  // the stored CRC no longer matches the stream
  std::string path = WriteTempFile("failed.rar", SolidArchive(s));
  ArchiveCloseSession();
  EXPECT_EQ(Extract(path, s.names[0].c_str()).data, s.data[0]);
  EXPECT_EQ(Extract(path, s.names[1].c_str()).result, 0);
  Extraction e = Extract(path, s.names[2].c_str());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, s.data[2]);
}

// The reused window still reads as zeros before the first byte a stream wrote,
// whatever an earlier extraction left in it; also once the window has wrapped.
TEST(ReaderSession, ReusedWindowReadsZerosBeforeTheFirstByte) {
  StreamWriter big;
  Bytes filled;
  big.Tables();
  Literals(big, filled, Pattern(5000, 130));
  while (filled.size() < (1u << 20) + 5000) {
    big.Long(250, 4000);
    ApplyCopy(filled, 250, 4000);
  }
  std::string fullPath = WriteTempFile("full.rar", ArchiveBuilder().Member(Compressed("full", filled, big.Finish())).End().bytes);
  // A far match, and a repeat of a distance never set (0): both read unwritten bytes.
  StreamWriter far, unset;
  Bytes discard;
  far.Tables();
  Literals(far, discard, {'A'});
  far.Long(12, 700000);
  unset.Tables();
  Literals(unset, discard, {'A'});
  unset.Repeat(1, 6, 0);
  Bytes expected = {'A'};
  expected.resize(13, 0);
  Bytes expectedUnset = {'A'};
  expectedUnset.resize(7, 0);
  std::string farPath = WriteTempFile("far.rar", ArchiveBuilder().Member(Compressed("far", expected, far.Finish())).End().bytes);
  std::string unsetPath =
      WriteTempFile("unset.rar", ArchiveBuilder().Member(Compressed("unset", expectedUnset, unset.Finish())).End().bytes);
  for (int order = 0; order < 2; order++) {
    ArchiveCloseSession();
    EXPECT_EQ(Extract(fullPath, "full").data, filled);
    Extraction e = order ? Extract(unsetPath, "unset") : Extract(farPath, "far");
    EXPECT_EQ(e.result, 1) << order;
    EXPECT_EQ(e.data, order ? expectedUnset : expected) << order;
  }
}

// A member declaring far more than its packed data produces fails without the
// memory of its declared size ever being touched: the peak resident size of a
// child that runs the extraction grows by far less than the declared size.
TEST(ReaderSafety, FalseUnpackedSizeCostsNoMemory) {
  StreamWriter w;
  Bytes out;
  w.Tables();
  Literals(w, out, Pattern(130000, 140));  // ~146 KB packed: enough to be plausible
  const uint32_t declared = 256u << 20;
  MemberSpec m = Compressed("liar", out, w.Finish());
  m.unpackSizeOverride = declared;
  std::string path = WriteTempFile("liar.rar", ArchiveBuilder().Member(m).End().bytes);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    Extraction e = Extract(path, "liar");
    getrusage(RUSAGE_SELF, &after);
    long grownKb = after.ru_maxrss - before.ru_maxrss;
    _exit(e.result == 0 && e.bufferNullOnFailure ? (grownKb < 32 * 1024 ? 0 : 2) : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong result, 2: memory of the declared size was touched";
  EXPECT_EQ(Extract(path, "liar").result, 0);
}

// A failed check of an enciphered member names the likely cause in the log,
// after the check's own entry; a plain damaged member does not blame the password.
TEST(ReaderSafety, EncipheredCrcFailureSaysWrongPasswordOrDamagedData) {
  SolidSet s = MakeSolidSet(1, 150, "right pw");
  std::string path = WriteTempFile("pw.rar", SolidArchive(s));
  size_t before = LogCount("wrong password or damaged data");
  EXPECT_EQ(ColdExtract(path, s.names[0].c_str(), "wrong pw").result, 0);
  const std::string log = ReadTextFile(ArchiveLogPath());
  const size_t crc = log.rfind("              - CRC32 error - file couldn't be decompressed correctly!\n");
  ASSERT_NE(crc, std::string::npos);
  EXPECT_NE(log.find("              - wrong password or damaged data\n", crc), std::string::npos) << log;
  EXPECT_EQ(LogCount("              - wrong password or damaged data\n"), before + 1);
  MemberSpec stored;
  stored.name = "plain";
  stored.data = Pattern(40, 151);
  Bytes archive = ArchiveBuilder().Member(stored).bytes;
  archive[archive.size() - 5] ^= 0x40;  // damage the stored bytes at the archive's end
  EXPECT_EQ(Extract(WriteTempFile("damaged.rar", archive), "plain").result, 0);
  EXPECT_EQ(std::string(ArchiveFailureReason()), "CRC32 error - file couldn't be decompressed correctly!");
  EXPECT_EQ(LogCount("wrong password or damaged data"), before + 1);
}

// The password never reaches the log; the line that names it stays, masked.
TEST(ArchiveLogSafety, PasswordIsMasked) {
  MemberSpec m = Compressed("m", {}, {});
  m.method = 0x30;
  m.data = Pattern(20, 160);
  m.password = "Zq7-secret-Wv";
  std::string path = WriteTempFile("masked.rar", ArchiveBuilder().Member(m).End().bytes);
  ArchiveLogRearm();
  EXPECT_EQ(Extract(path, "m", "Zq7-secret-Wv").result, 1);
  EXPECT_EQ(Extract(path, "m", "Zq7-wrong-Wv").result, 0);
  std::string log = ReadTextFile(ArchiveLogPath());
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong-Wv"), std::string::npos) << log;
  EXPECT_EQ(LogCount("(password is >*13 characters*<)...\n"), 1u) << log;
  EXPECT_EQ(LogCount("(password is >*12 characters*<)...\n"), 1u) << log;
}

// The log lives in a shared temporary folder: it is created private, and a
// symbolic link put in its place is never followed, at creation or at append.
TEST(ArchiveLogSafety, NeverFollowsALinkAndIsPrivate) {
  std::string path = WriteTempFile("linked.rar", ArchiveBuilder().Member(Compressed("m", {}, {})).End().bytes);
  const std::string log = TestTempDir() + "/debug_archive.txt", victim = TestTempDir() + "/victim.txt";
  // An old log of ours that others could read becomes private when created again.
  std::remove(log.c_str());
  WriteTempFile("debug_archive.txt", {'o', 'l', 'd'});
  chmod(log.c_str(), 0644);
  ArchiveLogRearm();
  EXPECT_EQ(Extract(path, "absent").result, 0);
  struct stat st;
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadTextFile(log).find("Debug log of Vorkan's ZIRAzuvEve"), std::string::npos);

  for (bool atCreation : {true, false}) {
    WriteTempFile("victim.txt", {'k', 'e', 'e', 'p'});
    if (!atCreation) {
      ArchiveLogRearm();
      EXPECT_EQ(Extract(path, "absent").result, 0);  // log created as usual
    }
    std::remove(log.c_str());
    ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
    if (atCreation) ArchiveLogRearm();
    EXPECT_EQ(Extract(path, "absent").result, 0);
    EXPECT_EQ(ReadTextFile(victim), "keep") << (atCreation ? "at creation" : "at append");
    std::remove(log.c_str());
  }
  ArchiveLogRearm();
}
