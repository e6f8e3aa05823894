// sdl_main.cpp: the game's process entry on this platform; hands over to WinMain.
#include <cstring>

#include "kvwin.h"

namespace {

constexpr size_t kCommandLineSize = 4096;

// The arguments after the program name as one line, the way WinMain gets it
// on Windows: an empty argument or one with a space is quoted, so it still
// counts as an argument; a line too long is cut, which still leaves an
// argument to refuse.
void JoinArguments(int argc, char** argv, char* out, size_t size) {
  size_t at = 0;
  out[0] = '\0';
  for (int i = 1; i < argc && at + 1 < size; ++i) {
    const bool quote = argv[i][0] == '\0' || std::strpbrk(argv[i], " \t\r\n") != nullptr;
    const char* parts[] = {i > 1 ? " " : "", quote ? "\"" : "", argv[i], quote ? "\"" : ""};
    for (const char* part : parts) {
      for (const char* c = part; *c != '\0' && at + 1 < size; ++c) out[at++] = *c;
    }
  }
  out[at] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
  static char commandLine[kCommandLineSize];
  JoinArguments(argc, argv, commandLine, sizeof commandLine);
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}
