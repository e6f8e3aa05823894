// The kvpack subcommands; each takes the arguments after its name and returns the exit status.
#pragma once

int KvpackList(int argc, char** argv);
int KvpackExtract(int argc, char** argv);
int KvpackCreate(int argc, char** argv);  // provided by the archive writer
