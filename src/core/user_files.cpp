// user_files.cpp: opens the game's output files in the current folder or, when that is not writable, in the per-user data folder.
#include "core/user_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#endif

namespace {

// Every path built here must fit in this many bytes; a longer one is refused, never cut.
constexpr size_t kPathSize = 1024;
constexpr char kFolderName[] = "karuvesta";
#if defined(_WIN32)
constexpr char kSeparator = '\\';
constexpr char kSeparatorText[] = "\\";
#else
constexpr char kSeparator = '/';
constexpr char kSeparatorText[] = "/";
constexpr char kHomeDataPart[] = "/.local/share/";
#endif

bool IsAbsolute(const char* path) {
#if defined(_WIN32)
  // A drive letter (second character ':') or a leading separator. The && keeps path[1] from being
  // read on an empty string.
  return path[0] != '\0' && (path[1] == ':' || path[0] == '\\' || path[0] == '/');
#else
  return path[0] == '/';
#endif
}

bool IsFolder(const char* path) {
  struct stat info;
  // A path that does not exist, or that stat cannot read, counts as not a folder.
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeOne(const char* path) {
#if defined(_WIN32)
  return _mkdir(path);
#else
  // Owner-only access.
  return mkdir(path, 0700);
#endif
}

// Fits or refuses: never a cut path.
int Format(char* out, size_t size, const char* a, const char* b, const char* c) {
  // snprintf returns the length it wanted. A result of size or more means it was cut, so that is
  // refused. An all-empty result (n == 0) is refused too.
  const int n = std::snprintf(out, size, "%s%s%s", a, b, c);
  return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

int UserDataFolder(const char* xdgDataHome, const char* home, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  // Every failure below leaves out as an empty string.
  out[0] = '\0';
  int ok = 0;
#if defined(_WIN32)
  (void)xdgDataHome;
  // On Windows xdgDataHome is ignored; home carries APPDATA.
  if (home != nullptr && IsAbsolute(home)) ok = Format(out, size, home, "\\", kFolderName);
#else
  // The base directory rules: a relative XDG_DATA_HOME is ignored.
  if (xdgDataHome != nullptr && IsAbsolute(xdgDataHome)) {
    ok = Format(out, size, xdgDataHome, "/", kFolderName);
  } else if (home != nullptr && IsAbsolute(home)) {
    ok = Format(out, size, home, kHomeDataPart, kFolderName);
  }
#endif
  if (!ok) out[0] = '\0';
  return ok;
}

int MakeUserFolder(const char* path) {
  if (path == nullptr || *path == '\0' || std::strlen(path) >= kPathSize) return 0;
  char partial[kPathSize];
  std::strcpy(partial, path);
  // Each parent in turn, then the folder itself.
  for (size_t i = 1; partial[i] != '\0'; ++i) {
    if (partial[i] != '/' && partial[i] != kSeparator) continue;
    const char kept = partial[i];
    partial[i] = '\0';
    // EEXIST is accepted, in case the folder appeared between the check and the mkdir.
    if (!IsFolder(partial) && MakeOne(partial) != 0 && errno != EEXIST) return 0;
    partial[i] = kept;
  }
  if (!IsFolder(partial) && MakeOne(partial) != 0 && errno != EEXIST) return 0;
  // The final check matters because EEXIST can also come from a file of that name.
  return IsFolder(partial) ? 1 : 0;
}

FILE* CreateUserFile(const char* name, const char* mode) {
  // The current folder is tried first; the per-user folder only when this fails.
  FILE* file = std::fopen(name, mode);
  if (file != nullptr) return file;
  char folder[kPathSize];
  char path[kPathSize];
#if defined(_WIN32)
  const int known = UserDataFolder(nullptr, std::getenv("APPDATA"), folder, sizeof folder);
#else
  const int known = UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), folder, sizeof folder);
#endif
  // Each step must succeed in order: a known folder, the folder made, and the full path fitting.
  if (known && MakeUserFolder(folder) && Format(path, sizeof path, folder, kSeparatorText, name)) {
    file = std::fopen(path, mode);
    if (file != nullptr) {
      std::fprintf(stderr, "karuvesta: the current folder is not writable; %s goes to %s\n", name, path);
      return file;
    }
  }
  // When no folder is known, the message only says the file could not be written here.
  std::fprintf(stderr, "karuvesta: %s could not be written here%s%s\n", name, known ? " nor in " : "",
               known ? folder : "");
  return nullptr;
}
