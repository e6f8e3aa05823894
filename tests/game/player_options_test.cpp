// player_options_test.cpp: the command line, the frame cap's schedule and the search for "gamedata.dat", alone and through whole headless sessions.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/extraction.h"
#include "core/shell_fixture.h"
#include "game/command_line.h"
#include "game/data_search.h"
#include "game/frame_pacer.h"

namespace {

// --- command line

TEST(CommandLine, HelpVersionAndNothingElse) {
  struct Case {
    const char* line;
    int result;
    const char* out;  // what stdout or stderr must contain
  };
  const Case cases[] = {
      {"", -1, ""},
      {"   ", -1, ""},
      {"--version", 0, "karuvesta " KV_TEST_VERSION "\n"},
      {" --version ", 0, "karuvesta " KV_TEST_VERSION "\n"},
      {"--help", 0, "usage: karuvesta [--help | --version]"},
      {"-h", 0, "KARUVESTA_FPS"},
      {"--fullscreen", 2, "karuvesta: unknown argument '--fullscreen'; usage: karuvesta [--help | --version]\n"},
      {"--version extra", 2, "unknown argument '--version'"},
      {"\"\"", 2, "unknown argument '\"\"'"},
      {"--VERSION", 2, "unknown argument"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = HandleCommandLine(c.line);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.line;
    if (c.result == -1) {
      EXPECT_EQ(out + err, "") << c.line;
    } else if (c.result == 0) {
      EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
      EXPECT_EQ(err, "") << c.line;
    } else {
      EXPECT_NE(err.find(c.out), std::string::npos) << c.line << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
      EXPECT_EQ(out, "") << c.line;
    }
  }
  EXPECT_EQ(HandleCommandLine(nullptr), -1);
}

// --- frame cap

TEST(FrameCap, ParsesOnlyWholeNumbersFromOneTo1000) {
  struct Case {
    const char* text;
    int ok;
    uint32_t fps;
  };
  const Case cases[] = {
      {"60", 1, 60},       {"1", 1, 1},      {"1000", 1, 1000},  {"007", 1, 7},
      {"0", 0, 0},         {"-5", 0, 0},     {"+60", 0, 0},      {"60fps", 0, 0},
      {"abc", 0, 0},       {"", 0, 0},       {" 60", 0, 0},      {"1001", 0, 0},
      {"99999999999999999999", 0, 0},        {"4294967356", 0, 0}, {"6.5", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t fps = 12345;
    EXPECT_EQ(ParseFrameCap(c.text, &fps), c.ok) << c.text;
    EXPECT_EQ(fps, c.ok ? c.fps : 12345u) << c.text;
  }
}

TEST(FrameCap, EnvironmentSetsOrIgnoresWithOneLine) {
  struct Case {
    const char* value;  // null: unset
    uint32_t fps;
    bool note;
  };
  const Case cases[] = {{nullptr, 0, false}, {"", 0, false}, {"60", 60, false}, {"0", 0, true},
                        {"-1", 0, true},     {"fast", 0, true}, {"100000", 0, true}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("KARUVESTA_FPS");
    } else {
      setenv("KARUVESTA_FPS", c.value, 1);
    }
    FrameCap.fps = 77;
    testing::internal::CaptureStderr();
    ReadFrameCap();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FrameCap.fps, c.fps) << (c.value ? c.value : "unset");
    if (c.note) {
      EXPECT_NE(err.find("KARUVESTA_FPS"), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  unsetenv("KARUVESTA_FPS");
  FrameCap.fps = 0;
}

// Frames that take `work` ms each, paced at fps, starting at `start`: the
// time each frame begins, with the sleeps the pacer asks for.
std::vector<uint32_t> FrameStarts(uint32_t fps, uint32_t start, uint32_t work, int frames) {
  FramePacer pacer{fps, 0, 0};
  StartPacing(pacer, start);
  std::vector<uint32_t> starts;
  uint32_t now = start;
  for (int i = 0; i < frames; ++i) {
    starts.push_back(now);
    now += work;
    now += PaceDelay(pacer, now);
  }
  return starts;
}

TEST(FrameCap, SleepsToTheScheduleWithoutDrift) {
  for (uint32_t start : {0u, 0xFFFFFF00u}) {  // also across the timer's wrap
    // 60 fps with 3 ms of work: frame k starts at k * 1000 / 60 ms exactly.
    const std::vector<uint32_t> starts = FrameStarts(60, start, 3, 181);
    for (size_t k = 0; k < starts.size(); ++k) {
      EXPECT_EQ(starts[k] - start, static_cast<uint32_t>(k * 1000 / 60)) << "frame " << k;
    }
  }
  // 1000 fps and 0 ms of work: one frame per millisecond.
  const std::vector<uint32_t> fast = FrameStarts(1000, 5, 0, 10);
  for (size_t k = 0; k < fast.size(); ++k) EXPECT_EQ(fast[k], 5 + k);
}

TEST(FrameCap, SlowFramesNeverSleepAndDoNotRushLater) {
  FramePacer pacer{50, 0, 0};  // 20 ms per frame
  StartPacing(pacer, 1000);
  EXPECT_EQ(PaceDelay(pacer, 1005), 15u);  // due at 1020
  EXPECT_EQ(PaceDelay(pacer, 1041), 0u);   // due at 1040, 1 ms late: no sleep
  EXPECT_EQ(PaceDelay(pacer, 1200), 0u);   // far behind: the schedule starts afresh
  EXPECT_EQ(PaceDelay(pacer, 1201), 19u);  // the next frame is due 20 ms after 1200
  FramePacer off{0, 0, 0};
  EXPECT_EQ(PaceDelay(off, 123), 0u);
}

// --- the archive's place

class TempTree {
 public:
  TempTree() {
    char name[] = "/tmp/kvsearch.XXXXXX";
    const char* made = mkdtemp(name);
    root_ = made != nullptr ? made : "";
  }
  ~TempTree() {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void Folder(const std::string& rel) const { mkdir(Path(rel).c_str(), 0755); }
  void File(const std::string& rel) const {
    FILE* f = std::fopen(Path(rel).c_str(), "wb");
    if (f != nullptr) {
      std::fputs("archive", f);
      std::fclose(f);
    }
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

TEST(DataSearch, CurrentFolderThenProgramFolderThenDataFolders) {
  TempTree tree;
  ASSERT_FALSE(tree.root().empty());
  for (const char* f : {"cwd", "prefix", "prefix/bin", "prefix/share", "prefix/share/karuvesta", "data"}) tree.Folder(f);
  const std::string exe = tree.Path("prefix/bin/karuvesta");
  const std::string data = tree.Path("data");
  ASSERT_EQ(chdir(tree.Path("cwd").c_str()), 0);
  char out[300];

  // Nowhere (a folder of that name is no archive): the plain name, as before.
  tree.Folder("prefix/bin/gamedata.dat");
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), data.c_str(), out, sizeof out), 0);
  EXPECT_STREQ(out, "gamedata.dat");
  ASSERT_EQ(rmdir(tree.Path("prefix/bin/gamedata.dat").c_str()), 0);
  tree.File("data/gamedata.dat");
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), data.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), data + "/gamedata.dat");
  tree.File("prefix/share/karuvesta/gamedata.dat");
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), data.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), tree.Path("prefix/bin/../share/karuvesta/gamedata.dat"));
  tree.File("prefix/bin/gamedata.dat");
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), data.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), tree.Path("prefix/bin/gamedata.dat"));
  tree.File("cwd/gamedata.dat");
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), data.c_str(), out, sizeof out), 1);
  EXPECT_STREQ(out, "gamedata.dat");
  // No program path or data folder: only the current folder counts.
  ASSERT_EQ(chdir(tree.root().c_str()), 0);
  EXPECT_EQ(FindArchive("gamedata.dat", nullptr, nullptr, out, sizeof out), 0);
  EXPECT_EQ(FindArchive("gamedata.dat", "", "", out, sizeof out), 0);
  EXPECT_EQ(FindArchive("gamedata.dat", "karuvesta", "", out, sizeof out), 0) << "a bare program name has no folder";
  EXPECT_STREQ(out, "gamedata.dat");
  ASSERT_EQ(chdir("/"), 0);
}

TEST(DataSearch, APathTooLongIsRefusedNotCut) {
  TempTree tree;
  ASSERT_FALSE(tree.root().empty());
  // A folder whose archive path needs more than the 300 characters of
  // ArchivePath; a cut path could name another file.
  std::string deep = "d";
  while (tree.Path(deep).size() < 320) deep += "/" + std::string(40, 'x');
  ASSERT_EQ(std::system(("mkdir -p '" + tree.Path(deep) + "'").c_str()), 0);
  tree.File(deep + "/gamedata.dat");
  const std::string exe = tree.Path(deep + "/karuvesta");
  ASSERT_EQ(chdir(tree.root().c_str()), 0);
  char out[300];
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "gamedata.dat");
  // The same archive with room enough is found.
  char roomy[1024];
  EXPECT_EQ(FindArchive("gamedata.dat", exe.c_str(), nullptr, roomy, sizeof roomy), 1);
  EXPECT_EQ(std::string(roomy), tree.Path(deep + "/gamedata.dat"));
  // The name itself too long for the buffer: refused, nothing cut.
  char tiny[8];
  EXPECT_EQ(FindArchive("gamedata.dat", nullptr, nullptr, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
  ASSERT_EQ(chdir("/"), 0);
}

// --- whole sessions

unsigned FramesRun;
std::vector<uint32_t> FrameEnds;  // the clock at each frame's end
void EscAfterFive(unsigned frame) {
  ++FramesRun;
  FrameEnds.push_back(HeadlessTime());
  if (frame == 4) HeadlessKeyDown(VK_ESCAPE);
}

class PlayerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    unsetenv("KARUVESTA_FPS");
    FramesRun = 0;
    FrameEnds.clear();
  }
  void TearDown() override {
    unsetenv("KARUVESTA_FPS");
    FrameEndHook = nullptr;
    FrameCap.fps = 0;
  }
  int Run() {
    static char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  }
};

TEST_F(PlayerSessionTest, ArgumentsEndBeforeAnyWindow) {
  char version[] = "--version";
  char wrong[] = "--windowed";
  testing::internal::CaptureStdout();
  EXPECT_EQ(WinMain(nullptr, nullptr, version, SW_SHOWDEFAULT), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(nullptr, nullptr, wrong, SW_SHOWDEFAULT), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(HeadlessUnlockCount(), 0u) << "no display was opened";
}

TEST_F(PlayerSessionTest, UncappedLoopNeverSleeps) {
  InTempDir dir;
  HeadlessSetAutoAdvance(1);
  FrameEndHook = EscAfterFive;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FramesRun, 5u);
  EXPECT_EQ(HeadlessSleptTotal(), 0u);
}

// At 20 frames per second on a clock that moves 1 ms per reading (a frame's
// readings take some 30 ms) and by every sleep, frames end exactly 50 ms
// apart; uncapped they end as soon as their readings allow.
TEST_F(PlayerSessionTest, CappedLoopSleepsBetweenFrames) {
  InTempDir dir;
  setenv("KARUVESTA_FPS", "20", 1);
  HeadlessSetAutoAdvance(1);
  FrameEndHook = EscAfterFive;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FramesRun, 5u);
  EXPECT_EQ(FrameCap.fps, 20u);
  ASSERT_EQ(FrameEnds.size(), 5u);
  for (size_t k = 1; k < FrameEnds.size(); ++k) EXPECT_EQ(FrameEnds[k] - FrameEnds[k - 1], 50u) << "frame " << k;
  // Four sleeps, none after the last frame, each padding a frame to 50 ms.
  const uint32_t work = 50 - HeadlessSleptTotal() / 4;
  EXPECT_GT(work, 10u);
  EXPECT_LT(work, 50u);
}

TEST_F(PlayerSessionTest, ArchiveFoundBesideTheProgram) {
  InTempDir dir;
  TempTree tree;
  tree.Folder("bin");
  tree.File("bin/gamedata.dat");
  HeadlessSetModulePath(tree.Path("bin/karuvesta").c_str());
  HeadlessKeyDown(VK_ESCAPE);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(std::string(ArchivePath), tree.Path("bin/gamedata.dat"));
  // No program path known: the current folder's name, as always.
  ResetShellState();
  HeadlessKeyDown(VK_ESCAPE);
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(ArchivePath, "gamedata.dat");
}

// A current folder that cannot take files (it was removed while in use,
// which stops even root): profile.txt goes to $XDG_DATA_HOME/karuvesta, made
// with mode 0700, and stderr says where.
TEST_F(PlayerSessionTest, ProfileGoesToTheUserFolderWhenHereIsNotWritable) {
  TempTree tree;
  tree.Folder("gone");
  tree.Folder("xdg");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  setenv("XDG_DATA_HOME", tree.Path("xdg").c_str(), 1);
  ASSERT_EQ(chdir(tree.Path("gone").c_str()), 0);
  ASSERT_EQ(rmdir(tree.Path("gone").c_str()), 0);
  HeadlessKeyDown(VK_ESCAPE);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir("/"), 0);
  if (oldXdg != nullptr) {
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  const std::string profile = tree.Path("xdg/karuvesta/profile.txt");
  struct stat info;
  ASSERT_EQ(stat(tree.Path("xdg/karuvesta").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  FILE* f = std::fopen(profile.c_str(), "r");
  ASSERT_NE(f, nullptr) << err;
  int lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  EXPECT_EQ(lines, 12);
  EXPECT_NE(err.find(profile), std::string::npos) << err;
}

}  // namespace
