// user_files_test.cpp: the per-user data folder: its name from the environment, its making with mode 0700, and files that can go nowhere.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/shell_fixture.h"
#include "core/user_files.h"

namespace {

TEST(UserFiles, FolderNameFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    int ok;
    const char* folder;
  };
  const Case cases[] = {
      {"/x/data", "/home/p", 1, "/x/data/karuvesta"},
      {nullptr, "/home/p", 1, "/home/p/.local/share/karuvesta"},
      {"", "/home/p", 1, "/home/p/.local/share/karuvesta"},
      {"relative/data", "/home/p", 1, "/home/p/.local/share/karuvesta"},  // relative: ignored
      {nullptr, nullptr, 0, ""},
      {nullptr, "relative-home", 0, ""},
  };
  for (const Case& c : cases) {
    char out[256] = "junk";
    EXPECT_EQ(UserDataFolder(c.xdg, c.home, out, sizeof out), c.ok);
    EXPECT_STREQ(out, c.folder);
  }
  // Too long for the buffer: refused, not cut.
  char small[16] = "junk";
  EXPECT_EQ(UserDataFolder("/a/long/data/home", nullptr, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST(UserFiles, MakesMissingParentsPrivately) {
  InTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string folder = dir.path() + "/home/.local/share/karuvesta";
  EXPECT_EQ(MakeUserFolder(folder.c_str()), 1);
  for (const std::string& p : {dir.path() + "/home", folder}) {
    struct stat info;
    ASSERT_EQ(stat(p.c_str(), &info), 0) << p;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << p;
  }
  EXPECT_EQ(MakeUserFolder(folder.c_str()), 1) << "an existing folder is fine";
  // A file in the way is not a folder.
  FILE* f = std::fopen("plain", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(MakeUserFolder((dir.path() + "/plain").c_str()), 0);
  EXPECT_EQ(MakeUserFolder((dir.path() + "/plain/below").c_str()), 0);
  EXPECT_EQ(MakeUserFolder(""), 0);
}

TEST(UserFiles, HereFirstAndSilently) {
  InTempDir dir;
  testing::internal::CaptureStderr();
  FILE* f = CreateUserFile("notes.txt", "wt");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(access((dir.path() + "/notes.txt").c_str(), F_OK), 0);
  EXPECT_EQ(err, "");
}

// Neither here (the current folder was removed) nor in the user folder (a
// file stands where its parent should be): null, and stderr says so.
TEST(UserFiles, NowhereToGoIsSaidNotSilent) {
  InTempDir dir;
  FILE* blocker = std::fopen("blocker", "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  const std::string gone = dir.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = oldXdg != nullptr ? oldXdg : "";
  setenv("XDG_DATA_HOME", (dir.path() + "/blocker/data").c_str(), 1);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  testing::internal::CaptureStderr();
  FILE* f = CreateUserFile("profile.txt", "wt");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  if (oldXdg != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(f, nullptr);
  if (f != nullptr) std::fclose(f);
  EXPECT_NE(err.find("profile.txt could not be written"), std::string::npos) << err;
}

}  // namespace
