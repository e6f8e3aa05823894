// private_tmpdir.cpp: gives every test program its own temporary folder as TMPDIR (the archive log goes there).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// Made when the tests start, removed when they end; anything the engine puts
// under TMPDIR (the reader's debug log) stays private to this process.
struct PrivateTmpDir : ::testing::Environment {
  std::string path;
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kv-test-XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
      templ = "/tmp/kv-test-XXXXXX";
      ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    }
    path = templ;
    setenv("TMPDIR", path.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new PrivateTmpDir);

}  // namespace
