// Running the built kvpack tool from tests: its exit status and both output streams.
#pragma once
#include <gtest/gtest.h>

#include <string>

std::string Kvpack();
// Single-quoted for the shell, whatever bytes it holds.
std::string Quote(const std::string& text);

struct ToolRun {
  int status;
  std::string out, err;
};
ToolRun RunKvpack(const std::string& arguments);

bool Exists(const std::string& path);
// A fresh folder of its own inside the test's temporary folder.
std::string MakeFolder(const std::string& name);

class KvpackTool : public ::testing::Test {
 protected:
  void SetUp() override;
};
