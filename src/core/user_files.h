// user_files.h: files the game writes for the player: the current folder when it can, else the per-user data folder.
#pragma once
#include <cstddef>
#include <cstdio>

// The per-user data folder: xdgDataHome/karuvesta when xdgDataHome is an
// absolute path, else home/.local/share/karuvesta (on Windows
// appData\karuvesta, from the APPDATA value passed as home). 1 with out
// filled, 0 when neither is usable or the path does not fit.
int UserDataFolder(const char* xdgDataHome, const char* home, char* out, size_t size);
// Makes the folder and its missing parents, each with mode 0700; 1 when it
// is a folder afterwards.
int MakeUserFolder(const char* path);
// Creates name for writing (mode as for fopen) in the current folder, or,
// when that fails, in the per-user data folder, saying on stderr where it
// went; when it can go nowhere, says so on stderr and returns null.
FILE* CreateUserFile(const char* name, const char* mode);
