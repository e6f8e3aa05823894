// command_line.cpp: --help and --version print and end the program; any other argument is a usage error.
#include "game/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

#ifndef KV_VERSION
#error "KV_VERSION comes from the project's version in CMakeLists.txt"
#endif

// -1 cannot be confused with the 0 or 2 exit statuses, so the caller knows to start the scene.
constexpr int kRunGame = -1;
constexpr int kUsageError = 2;
constexpr char kUsage[] = "usage: karuvesta [--help | --version]";

const char kHelp[] =
    "Karuvesta " KV_VERSION ": a hooded traveller walks a snowy map.\n"
    "usage: karuvesta [--help | --version]\n"
    "\n"
    "Without arguments the scene starts full-screen and runs until ESC.\n"
    "Keys: arrow keys walk; ESC ends; F1 / F2 show / hide the profiler list;\n"
    "      Alt+Enter switches between full-screen and a window;\n"
    "      F12 saves the frame as karuvesta-NNNN.png in the current folder.\n"
    "Environment:\n"
    "  KARUVESTA_WINDOWED=1  start in a window\n"
    "  KARUVESTA_FPS=N       at most N frames per second (1 to 1000); unset, no limit\n"
    "Files: gamedata.dat is read from the current folder, else from the\n"
    "program's folder, else from the installed data folder; profile.txt is\n"
    "written in the current folder, else in the per-user data folder.\n";

// Only these four characters count as space; any other byte is part of a word.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int HandleCommandLine(const char* commandLine) {
  // A null command line is treated as no arguments.
  if (commandLine == nullptr) return kRunGame;
  const char* start = commandLine;
  while (IsSpace(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && IsSpace(start[length - 1])) --length;
  if (length == 0) return kRunGame;
  // Lengths must match exactly: "--helpx" and "--he" both fail.
  const auto is = [&](const char* word) { return std::strlen(word) == length && std::strncmp(start, word, length) == 0; };
  // Output is flushed before returning, so the text appears even if the program ends at once.
  if (is("--help") || is("-h")) {
    std::fputs(kHelp, stdout);
    std::fflush(stdout);
    return 0;
  }
  if (is("--version")) {
    std::printf("karuvesta %s\n", KV_VERSION);
    std::fflush(stdout);
    return 0;
  }
  // One line: the first word that was not understood, then the usage.
  size_t word = 0;
  while (word < length && !IsSpace(start[word])) ++word;
  // Only the first word is quoted: "--foo bar" reports '--foo'.
  std::fprintf(stderr, "karuvesta: unknown argument '%.*s'; %s\n", static_cast<int>(word), start, kUsage);
  return kUsageError;
}
