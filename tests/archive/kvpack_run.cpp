// Running the built kvpack tool from tests: its exit status and both output streams.
#include "kvpack_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "archive_fixture.h"

// KV_KVPACK runs the tests against another kvpack (an older build, say).
std::string Kvpack() {
  const char* other = std::getenv("KV_KVPACK");
  return other && *other ? other : std::string(KV_BINARY_DIR) + "/bin/kvpack";
}

std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolRun RunKvpack(const std::string& arguments) {
  std::string out = TestTempDir() + "/kvpack.out", err = TestTempDir() + "/kvpack.err";
  int raw = std::system((Kvpack() + " " + arguments + " >" + out + " 2>" + err + " </dev/null").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadTextFile(out), ReadTextFile(err)};
}

bool Exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

std::string MakeFolder(const std::string& name) {
  std::string path = TestTempDir() + "/" + name;
  mkdir(path.c_str(), 0700);
  return path;
}

void KvpackTool::SetUp() {
  if (!Exists(Kvpack())) GTEST_SKIP() << "kvpack is not built in " << KV_BINARY_DIR;
}
