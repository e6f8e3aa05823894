// The kvpack subcommands; each takes the arguments after its name and returns the exit status.
#pragma once
#include <cstdio>

int KvpackList(int argc, char** argv);
int KvpackExtract(int argc, char** argv);
int KvpackTest(int argc, char** argv);
int KvpackCreate(int argc, char** argv);  // provided by the archive writer

// The usage of one command ("list", "extract", "test", "create") or, for null, of all.
void PrintCommandHelp(const char* command, FILE* to);
// One line "kvpack: problem", the command's usage, and exit status 2.
int UsageError(const char* command, const char* problem);
