// web_main.cpp: the game's entry in the browser: WinMain, then tell the page the scene has ended.
#include <emscripten.h>

#include "kvwin.h"

// The page offers "profile.txt" (written by then into the in-memory files).
EM_JS(void, WebSceneEnded, (int status), { if (Module.kvSceneEnded) Module.kvSceneEnded(status); });

int main() {
  static char commandLine[] = "";
  const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  WebSceneEnded(status);
  return status;
}
