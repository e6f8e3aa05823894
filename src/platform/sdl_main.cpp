// sdl_main.cpp: the game's process entry on this platform; hands over to WinMain.
#include "kvwin.h"

int main() {
  static char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}
