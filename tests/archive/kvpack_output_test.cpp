// kvpack extract -o: what happens to an existing OUT (FIFO, symbolic link, hard link, mode, owner) and to a new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include "archive_fixture.h"
#include "kvpack_run.h"

namespace {

// Pairs the archive's path with the member's bytes, so each test compares what lands in OUT
// against exactly what was packed.
struct OneMember {
  std::string archive;
  Bytes data;
};

OneMember OneMemberArchive() {
  MemberSpec m;
  m.name = "data/snow.sm";
  m.data = Pattern(3000, 7);  // well under a pipe's buffer
  return {WriteTempFile("out.rar", ArchiveBuilder().Member(m).End().bytes), m.data};
}

std::string Contents(const std::string& path) { return ReadTextFile(path); }
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The file is created as 0600 and then given its mode with chmod, because open's mode is cut by
// the umask and chmod's is not. So an existing OUT gets exactly the mode a test asks for, e.g.
// 0604, whatever umask is in force.
void WriteText(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// lstat does not follow symbolic links, so tests see a link itself rather than its target. On
// failure the zeroed struct is returned, so mode checks fail instead of reading garbage.
struct stat Lstat(const std::string& path) {
  struct stat s = {};
  lstat(path.c_str(), &s);
  return s;
}

// Entries in a folder, to see that no temporary file was left behind.
int EntryCount(const std::string& folder) {
  // Skips "." and ".." so the count is only real entries. An unopenable folder gives -1, which
  // matches no expected count.
  int n = 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != ".." ? 1 : 0;
  closedir(d);
  return n;
}

// Sets the umask for one scope (kvpack inherits it through the shell).
struct Umask {
  mode_t old;
  // umask returns the previous mask, which the destructor puts back. RunKvpack goes through
  // std::system, so the child takes the mask in force at that call.
  explicit Umask(mode_t m) : old(umask(m)) {}
  ~Umask() { umask(old); }
};

}  // namespace

TEST_F(KvpackTool, ExtractToNewFileGetsTheUsualMode) {
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("new");
  // Each mask names its own file: std::to_string(022) is "18" and std::to_string(027) is "23",
  // giving fresh18 and fresh23.
  for (mode_t mask : {mode_t(022), mode_t(027)}) {
    Umask u(mask);
    std::string out = dir + "/fresh" + std::to_string(mask);
    ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    // A new file follows the umask, e.g. 0666 & ~027 = 0640 and 0666 & ~022 = 0644.
    EXPECT_EQ(Lstat(out).st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(Contents(out), AsText(s.data));
  }
  // Only fresh18 and fresh23 may remain, with no temporary file beside them.
  EXPECT_EQ(EntryCount(dir), 2);
}

TEST_F(KvpackTool, ExtractReplacesARegularFileKeepingItsMode) {
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("regular");
  std::string out = dir + "/kept";
  // 0640 differs from the 0644 a new file would get under umask 022, so a replaced file that took
  // the default mode fails here.
  WriteText(out, "old bytes", 0640);
  Umask u(022);
  ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISREG(Lstat(out).st_mode));
  EXPECT_EQ(Lstat(out).st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(out), AsText(s.data));
  // The replaced file alone remains, so the temporary was renamed over it or removed.
  EXPECT_EQ(EntryCount(dir), 1);
}

TEST_F(KvpackTool, ExtractReplacesARegularFileKeepingItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("owner");
  std::string out = dir + "/owned";
  WriteText(out, "old bytes", 0644);
  // Numeric ids differing from root's own, so a replacement created by root and not re-owned shows
  // uid and gid 0 and fails.
  ASSERT_EQ(chown(out.c_str(), 4321, 4322), 0);
  ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lstat(out).st_uid, 4321u);
  EXPECT_EQ(Lstat(out).st_gid, 4322u);
  EXPECT_EQ(Contents(out), AsText(s.data));
}

// The replacement is atomic, so a hard-linked OUT becomes a file of its own; the
// other name keeps the old bytes, and kvpack says so.
TEST_F(KvpackTool, ExtractOverAHardLinkSaysTheOtherNameKeepsTheOldBytes) {
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("hard");
  std::string out = dir + "/out", other = dir + "/other";
  // 0604 is a mode no default umask produces, so keeping it proves it was copied from the old
  // file.
  WriteText(out, "old bytes", 0604);
  ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
  ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(out), AsText(s.data));
  EXPECT_EQ(Lstat(out).st_mode & 07777, 0604u);
  EXPECT_EQ(Contents(other), "old bytes");
  EXPECT_NE(r.err.find("hard links"), std::string::npos) << r.err;
  // The folder holds out and other, with no temporary file left.
  EXPECT_EQ(EntryCount(dir), 2);
}

TEST_F(KvpackTool, ExtractThroughASymbolicLinkWritesItsTarget) {
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("links");
  MakeFolder("links/real");
  WriteText(dir + "/real/target", "old bytes", 0640);
  // link is a path under dir, points is the text stored in the link (relative to the link's own
  // folder), and target is the file that must receive the data.
  struct Case { const char* link; const char* points; const char* target; };
  // Order matters: chain points at to-file, which only exists once the first case has made it. The
  // dangling case makes kvpack create real/new-file through the link.
  const Case cases[] = {{"/to-file", "real/target", "/real/target"},
                        {"/dangling", "real/new-file", "/real/new-file"},
                        {"/chain", "to-file", "/real/target"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(symlink(c.points, (dir + c.link).c_str()), 0);
    ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + dir + c.link);
    ASSERT_EQ(r.status, 0) << r.err;
    // OUT must stay a link; replacing the link by a regular file would also pass the content
    // check.
    EXPECT_TRUE(S_ISLNK(Lstat(dir + c.link).st_mode));
    EXPECT_EQ(Contents(dir + c.target), AsText(s.data));
  }
  // real/target was written twice, through to-file and chain, and still keeps its 0640.
  EXPECT_EQ(Lstat(dir + "/real/target").st_mode & 07777, 0640u);
  // real holds target and new-file, with no temporary file beside them.
  EXPECT_EQ(EntryCount(dir + "/real"), 2);
}

// A FIFO (like a device) is written into and stays what it is. The test holds the
// reading end open, so kvpack's open does not wait and its write fits the pipe.
TEST_F(KvpackTool, ExtractIntoAFifoWritesIntoIt) {
  OneMember s = OneMemberArchive();
  std::string dir = MakeFolder("fifo");
  std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ToolRun r = RunKvpack("extract " + s.archive + " data/snow.sm -o " + fifo);
  // EXPECT rather than ASSERT so the reader is still drained and closed when the status is wrong.
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char chunk[4096];
  // kvpack has exited and closed its writing end, so once the pipe is empty read returns 0 and
  // ends the loop. The 3000 bytes fit in one 4096-byte chunk.
  for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
  close(reader);
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
  EXPECT_EQ(got, AsText(s.data));
  // The FIFO stays the only entry; no temporary file was made beside it.
  EXPECT_EQ(EntryCount(dir), 1);
}

// Whatever fails, OUT is as it was and no temporary file is left.
TEST_F(KvpackTool, ExtractFailuresLeaveOutAsItWas) {
  MemberSpec m;
  m.name = "secret";
  m.data = Pattern(500, 8);
  m.password = "right";
  std::string archive = WriteTempFile("fail.rar", ArchiveBuilder().Member(m).End().bytes);
  std::string dir = MakeFolder("fail");
  std::string out = dir + "/out";
  MakeFolder("fail/folder");
  struct Case { std::string arguments; const char* reason; };
  // The cases fail for different reasons: a wrong password (checked as a CRC mismatch), no
  // password, a member that isn't there, OUT being a folder, and OUT inside a folder that doesn't
  // exist.
  const Case cases[] = {{"secret -o " + out + " -p wrong", "CRC"},
                        {"secret -o " + out, "give the password"},
                        {"absent -o " + out + " -p right", "not found"},
                        {"secret -o " + dir + "/folder -p right", "is a folder"},
                        {"secret -o " + dir + "/missing/out -p right", "cannot open the folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Rewritten before every case, so each failure starts from the same old bytes and mode.
    WriteText(out, "old bytes", 0640);
    ToolRun r = RunKvpack("extract " + archive + " " + c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Every failure is one line on stderr.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Contents(out), "old bytes");
    // dir holds only out and folder; missing is never created.
    EXPECT_EQ(EntryCount(dir), 2);
    // When OUT is the folder, nothing may be written inside it either.
    EXPECT_EQ(EntryCount(dir + "/folder"), 0);
  }
}
