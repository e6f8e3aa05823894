// data_search.h: where "gamedata.dat" is read from: the current folder, the program's folder, the installed data folder.
#pragma once
#include <cstddef>

// The places tried, in order, for the archive named name: name itself (the
// current folder); the folder of exePath; exePath's ../share/karuvesta (an
// installation moved elsewhere); dataDir. exePath and dataDir may be null
// or empty. Writes the first path naming a readable file into out (size
// bytes) and returns 1; a place whose path does not fit is skipped, never
// cut. When none has it, out holds name (the game then runs without its
// assets, as it always has) and the result is 0.
int FindArchive(const char* name, const char* exePath, const char* dataDir, char* out, size_t size);
// FindArchive for "gamedata.dat" into ArchivePath, with this program's
// path and the installed data folder compiled in.
void ChooseArchivePath();
