// entry.cpp: WinMain: the game window, the display, then the session.
#include <cstdlib>

#include "core/display.h"
#include "core/window.h"
#include "game/command_line.h"
#include "game/session.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // --help, --version or a wrong argument end here, before any window.
  const int early = HandleCommandLine(commandLine);
  if (early >= 0) return early;
  CreateGameWindow(instance);
  ShowWindow(MainWindow, showCommand);
  UpdateWindow(MainWindow);

  // No display: leave quietly, as the game has nowhere to show anything.
  if (InitDisplay() != 0) std::exit(0);
  RunSession();
  return 0;
}
