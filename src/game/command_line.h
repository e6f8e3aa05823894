// command_line.h: the game's few command-line words: --help, --version, and nothing else.
#pragma once

// Looks at the command line (the arguments after the program name, as
// WinMain receives them). -1: no arguments, run the game. Otherwise the help
// or the version was printed (0) or a one-line usage error (2): the exit
// status to end with.
int HandleCommandLine(const char* commandLine);
