// shell_fixture.h: puts the shell and the headless platform back to their start-up state between tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "headless/headless.h"
#include "core/display.h"
#include "core/display_device.h"
#include "core/window.h"
#include "core/input.h"
#include "core/profiler.h"
#include "game/session.h"

inline void ResetShellState() {
  unsetenv("KARUVESTA_FPS");  // sessions under test run uncapped whatever the caller set
  HeadlessReset();
  std::memset(&DisplayDevice, 0, sizeof DisplayDevice);
  std::memset(KeyState, 0, sizeof KeyState);
  LastKeyDown = 0;
  CharInput = CharInputRecord{0, 0};
  MouseState = MouseStateRecord{0, 0, 0, 0};
  MainWindow = nullptr;
  WindowDestroyed = 0;
  std::memset(static_cast<void*>(&Profiler), 0, sizeof Profiler);
  FrameEndHook = nullptr;
  std::memset(BackBuffer, 0, sizeof BackBuffer);
}

// A window of the shell's own procedure, as WinMain makes it.
inline HWND MakeShellWindow() { return CreateGameWindow(nullptr); }

// Runs a test inside a fresh temporary folder, the current directory.
class InTempDir {
 public:
  InTempDir() {
    char name[] = "/tmp/kvshell.XXXXXX";
    const char* made = mkdtemp(name);
    path_ = made != nullptr ? made : "";
    char* cwd = getcwd(nullptr, 0);
    old_ = cwd != nullptr ? cwd : "/";
    std::free(cwd);
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  ~InTempDir() {
    if (chdir(old_.c_str()) != 0) return;
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};
