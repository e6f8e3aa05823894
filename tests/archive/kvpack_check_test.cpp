// kvpack test and extract -d on good, damaged and hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive_fixture.h"
#include "kvpack_run.h"

namespace {

// Leaves packed unset; Damaged fills it.
MemberSpec Member(const std::string& name, size_t size, uint32_t seed) {
  MemberSpec m;
  m.name = name;
  m.data = Pattern(size, seed);
  return m;
}

// The member's packed bytes with one byte flipped: its CRC-32 no longer matches.
MemberSpec Damaged(MemberSpec m) {
  m.packed = m.data;
  // For the 300-byte member, byte 150 is flipped; m is a copy, so the caller's spec keeps its good
  // data.
  m.packed[m.packed.size() / 2] ^= 0x40;
  return m;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every file below root, relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  // Directories are skipped, so only files appear, with '/' separators relative to root.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (!e.is_directory()) files.insert(e.path().lexically_relative(root).string());
  return files;
}

}  // namespace

TEST_F(KvpackTool, TestSaysOkOrWhyForEveryMember) {
  MemberSpec secret = Member("b.bin", 300, 2);
  secret.password = "pw";
  const std::vector<MemberSpec> good = {Member("a.txt", 100, 1), Member("c.dat", 0, 3), secret};
  ArchiveBuilder whole;
  for (const MemberSpec& m : good) whole.Member(m);
  whole.End();
  ArchiveBuilder damaged;
  damaged.Member(good[0]).Member(good[1]).Member(Damaged(good[2])).End();
  // Drops the last 20 bytes of the whole archive, which cuts into the last member, b.bin.
  Bytes cut(whole.bytes.begin(), whole.bytes.end() - 20);
  struct Case { const char* label; Bytes bytes; const char* password; int status; const char* out; };
  // Status is 0 only when every member passes. A missing password gets its own line. A wrong
  // password and a flipped byte give the same CRC message, since the tool can't tell them apart.
  const Case cases[] = {
      {"good", whole.bytes, "pw", 0, "a.txt: OK\nc.dat: OK\nb.bin: OK\n3 members, 3 OK, 0 failed\n"},
      {"no password", whole.bytes, nullptr, 1,
       "a.txt: OK\nc.dat: OK\nb.bin: enciphered; give the password with -p\n3 members, 2 OK, 1 failed\n"},
      {"wrong password", whole.bytes, "no", 1,
       "a.txt: OK\nc.dat: OK\nb.bin: CRC32 error - file couldn't be decompressed correctly! (wrong password or damaged data)\n"
       "3 members, 2 OK, 1 failed\n"},
      {"flipped byte", damaged.bytes, "pw", 1,
       "a.txt: OK\nc.dat: OK\nb.bin: CRC32 error - file couldn't be decompressed correctly! (wrong password or damaged data)\n"
       "3 members, 2 OK, 1 failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = WriteTempFile("test.rar", c.bytes);
    ToolRun r = RunKvpack("test " + path + (c.password ? std::string(" -p ") + c.password : ""));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Cut inside the last member's data: that member fails and the archive is named damaged.
  std::string path = WriteTempFile("cut.rar", cut);
  ToolRun r = RunKvpack("test " + path + " -p pw");
  EXPECT_EQ(r.status, 1);
  // Beyond the member's line, the cut adds an archive-level line and "archive damaged" in the
  // summary.
  EXPECT_EQ(r.out, "a.txt: OK\nc.dat: OK\nb.bin: declared size can't be produced from the member's packed data (wrong password or damaged data)\n" + path +
                       ": damaged archive: member data cut off\n3 members, 2 OK, 1 failed, archive damaged\n");
}

// Unsafe names are still checked for data. "OK" is shadowed by "ok" because matching ignores case.
// "dir\\file" passes since a backslash is only a separator. Control characters are printed
// escaped. That leaves ok and dir\\file as the 2 OK.
TEST_F(KvpackTool, TestNamesUnsafeAndShadowedMembers) {
  ArchiveBuilder b;
  for (const char* name : {"ok", "../up", "/abs", "C:drive", "ctl\x1bname", "OK", "dir\\file", "a/..\\..\\b"})
    b.Member(Member(name, 40, 5));
  ToolRun r = RunKvpack("test " + WriteTempFile("hostile.rar", b.End().bytes));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "ok: OK\n"
            "../up: data OK, but unsafe name: name has a '..' component\n"
            "/abs: data OK, but unsafe name: absolute path\n"
            "C:drive: data OK, but unsafe name: name starts with a drive letter\n"
            "ctl\\x1bname: data OK, but unsafe name: name holds a control character\n"
            "OK: same name when read as the earlier member ok; it cannot be extracted\n"
            "dir\\file: OK\n"
            "a/..\\..\\b: data OK, but unsafe name: name has a '..' component\n"
            "8 members, 2 OK, 6 failed\n");
}

// Archives made by kvpack create (compressed, solid, enciphered) test clean, and
// a flipped byte in the packed data is caught.
TEST_F(KvpackTool, TestCatchesAFlippedByteInCompressedData) {
  // Skipped when the tool was built without the create command.
  if (RunKvpack("create").err.find("not built") != std::string::npos) GTEST_SKIP() << "create is not built";
  std::string dir = MakeFolder("flip-sources");
  std::string text;
  // About 50000 bytes of repetitive text give the compressor plenty to work with; more.txt is the
  // same text reversed.
  for (int i = 0; text.size() < 50000; i++) text += "snow falls on pine " + std::to_string(i % 97) + "\n";
  WriteTempFile("flip-sources/text.txt", Bytes(text.begin(), text.end()));
  WriteTempFile("flip-sources/more.txt", Bytes(text.rbegin(), text.rend()));
  std::string archive = TestTempDir() + "/flip-made.rar";
  ASSERT_EQ(RunKvpack("create " + archive + " -C " + dir + " --solid -p pw text.txt more.txt").status, 0);
  ToolRun r = RunKvpack("test " + archive + " -p pw");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "text.txt: OK\nmore.txt: OK\n2 members, 2 OK, 0 failed\n");
  std::string bytes = ReadTextFile(archive);
  // 57 bytes from the end: past the 7-byte end block and 50 bytes into the packed data before it.
  bytes[bytes.size() - 7 - 50] ^= 0x10;  // inside the last member's packed data, before the 7-byte end block
  r = RunKvpack("test " + WriteTempFile("flipped.rar", Bytes(bytes.begin(), bytes.end())) + " -p pw");
  EXPECT_EQ(r.status, 1);
  // text.txt comes first and still passes; only more.txt, which holds the flipped byte, fails.
  EXPECT_EQ(r.out.find("text.txt: OK\nmore.txt: "), 0u) << r.out;
  EXPECT_EQ(r.out.find("more.txt: OK"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 members, 1 OK, 1 failed\n"), std::string::npos) << r.out;
}

// Both output folders are missing and are created. Backslashes become folder steps and a leading
// "./" is dropped. With umask 022 a new file ends up mode 0644.
TEST_F(KvpackTool, ExtractIntoAFolderUnderStoredNames) {
  const std::vector<MemberSpec> members = {Member("a.txt", 100, 1), Member("sub\\deep\\b.bin", 200, 2),
                                           Member("sub/c.txt", 300, 3), Member("./empty", 0, 4)};
  ArchiveBuilder b;
  for (const MemberSpec& m : members) b.Member(m);
  std::string archive = WriteTempFile("folder.rar", b.End().bytes);
  std::string out = TestTempDir() + "/made/here";  // neither exists yet
  mode_t old = umask(022);
  ToolRun r = RunKvpack("extract " + archive + " -d " + out);
  umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"a.txt", "sub/deep/b.bin", "sub/c.txt", "empty"}));
  EXPECT_EQ(ReadTextFile(out + "/sub/deep/b.bin"), AsText(members[1].data));
  EXPECT_EQ(ReadTextFile(out + "/sub/c.txt"), AsText(members[2].data));
  EXPECT_EQ(ReadTextFile(out + "/empty"), "");
  struct stat s;
  ASSERT_EQ(stat((out + "/a.txt").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0644u);
  // Named members match as the reader matches; they land under their stored names.
  std::string some = TestTempDir() + "/some";
  // Requested names use the reader's matching, so SUB_C.TXT finds sub/c.txt, yet files are written
  // under the stored names.
  r = RunKvpack("extract " + archive + " SUB_C.TXT A.TXT -d " + some);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesBelow(some), (std::set<std::string>{"a.txt", "sub/c.txt"}));
  // One requested name missing from the archive gives status 1 and a line naming it.
  r = RunKvpack("extract " + archive + " a.txt absent -d " + some);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvpack: absent: not in " + archive + "\n");
}

// Nothing lands outside the folder, whatever the names say; the sound members still come out.
TEST_F(KvpackTool, ExtractIntoAFolderRefusesHostileNames) {
  // Each hostile name yields exactly one stderr line and no file. The absolute name points inside
  // top, so FilesBelow(top) proves it was not written either. "DUP" loses to the earlier "dup",
  // whose data stays in place.
  std::string top = MakeFolder("top");
  std::string out = top + "/out";
  const std::vector<std::string> hostile = {"../escape1",      "a/../../escape2", "..\\escape3", top + "/abs1",
                                            "\\abs2",          "C:drive",         "c:\\abs3",    "ctl\x1bname",
                                            std::string("nul\0x", 5), "DUP",     "ends/"};
  ArchiveBuilder b;
  b.Member(Member("fine", 10, 1)).Member(Member("dup", 10, 2));
  for (const std::string& name : hostile) b.Member(Member(name, 10, 3));
  ToolRun r = RunKvpack("extract " + WriteTempFile("hostile.rar", b.End().bytes) + " -d " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), int(hostile.size())) << r.err;
  EXPECT_NE(r.err.find("kvpack: ../escape1: refused: name has a '..' component\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kvpack: ctl\\x1bname: refused: name holds a control character\n"), std::string::npos);
  EXPECT_NE(r.err.find("kvpack: DUP: same name when read as the earlier member dup"), std::string::npos);
  EXPECT_EQ(FilesBelow(top), (std::set<std::string>{"out/fine", "out/dup"}));
  EXPECT_EQ(ReadTextFile(out + "/dup"), AsText(Pattern(10, 2)));
}

// Links planted inside the folder are never followed out of it: a folder step that
// is a link is refused, a file that is a link is replaced by the member.
TEST_F(KvpackTool, ExtractIntoAFolderNeverFollowsPlantedLinks) {
  // "sub" links to a folder outside and "link" to a file outside. "sub\\evil2" also passes through
  // sub once backslashes are read as separators.
  std::string outside = MakeFolder("outside");
  std::string out = MakeFolder("planted");
  WriteTempFile("outside/file", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(symlink(outside.c_str(), (out + "/sub").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/file").c_str(), (out + "/link").c_str()), 0);
  ArchiveBuilder b;
  b.Member(Member("sub/evil", 10, 1)).Member(Member("link", 20, 2)).Member(Member("sub\\evil2", 10, 3));
  ToolRun r = RunKvpack("extract " + WriteTempFile("links.rar", b.End().bytes) + " -d " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kvpack: sub/evil: folder step sub is a symbolic link or not a folder\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(FilesBelow(outside), std::set<std::string>{"file"});
  EXPECT_EQ(ReadTextFile(outside + "/file"), "old");
  struct stat s;
  // lstat examines the entry itself, so a regular file here means the link was replaced, not
  // written through.
  ASSERT_EQ(lstat((out + "/link").c_str(), &s), 0);
  EXPECT_TRUE(S_ISREG(s.st_mode));
  EXPECT_EQ(ReadTextFile(out + "/link"), AsText(Pattern(20, 2)));
}

// A member failing its CRC leaves no file behind; the good one before it is still written.
TEST_F(KvpackTool, ExtractIntoAFolderSkipsDamagedMembers) {
  MemberSpec bad = Damaged(Member("bad", 100, 2));
  ArchiveBuilder b;
  b.Member(Member("good", 100, 1)).Member(bad);
  std::string out = TestTempDir() + "/damaged-out";
  ToolRun r = RunKvpack("extract " + WriteTempFile("bad.rar", b.End().bytes) + " -d " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvpack: bad: CRC32 error - file couldn't be decompressed correctly!\n");
  EXPECT_EQ(FilesBelow(out), std::set<std::string>{"good"});
}
