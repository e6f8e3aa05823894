// data_search.cpp: finds "gamedata.dat" in the current folder, beside the program, or in the installed data folder.
#include "game/data_search.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/extraction.h"
#include "core/winapi.h"

namespace {

constexpr char kArchiveName[] = "gamedata.dat";
constexpr char kRelativeDataDir[] = "../share/karuvesta";
constexpr size_t kExePathSize = 4096;
#if defined(_WIN32)
constexpr char kSeparators[] = "\\/";
#else
constexpr char kSeparators[] = "/";
#endif
#if defined(KV_DATA_DIR)
constexpr char kInstalledDataDir[] = KV_DATA_DIR;
#else
constexpr char kInstalledDataDir[] = "";
#endif

// A regular file that opens for reading (a folder of that name does not count).
bool Readable(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The length of exePath's folder part, the last separator included; 0 when
// it has none.
size_t FolderLength(const char* exePath) {
  size_t folder = 0;
  for (size_t i = 0; exePath[i] != '\0'; ++i) {
    if (std::strchr(kSeparators, exePath[i]) != nullptr) folder = i + 1;
  }
  return folder;
}

// out = the first `length` characters of `folder`, then the parts; 0 (and
// out untouched) when the whole would not fit with its NUL.
int Join(char* out, size_t size, const char* folder, size_t length, const char* middle, const char* name) {
  const size_t middleLength = middle != nullptr ? std::strlen(middle) : 0;
  const size_t total = length + middleLength + (middleLength > 0 ? 1 : 0) + std::strlen(name);
  if (total + 1 > size) return 0;
  std::memcpy(out, folder, length);
  size_t at = length;
  if (middleLength > 0) {
    std::memcpy(out + at, middle, middleLength);
    at += middleLength;
    out[at++] = kSeparators[0];
  }
  std::strcpy(out + at, name);
  return 1;
}

int TryPlace(char* out, size_t size, const char* folder, size_t length, const char* middle, const char* name) {
  char candidate[kExePathSize + 64];
  if (!Join(candidate, sizeof candidate, folder, length, middle, name)) return 0;
  if (std::strlen(candidate) + 1 > size || !Readable(candidate)) return 0;
  std::strcpy(out, candidate);
  return 1;
}

}  // namespace

int FindArchive(const char* name, const char* exePath, const char* dataDir, char* out, size_t size) {
  if (name == nullptr || out == nullptr || size == 0) return 0;
  if (std::strlen(name) + 1 > size) {
    out[0] = '\0';
    return 0;
  }
  if (Readable(name)) {
    std::strcpy(out, name);
    return 1;
  }
  if (exePath != nullptr && std::strlen(exePath) < kExePathSize) {
    const size_t folder = FolderLength(exePath);
    if (folder > 0) {
      if (TryPlace(out, size, exePath, folder, nullptr, name)) return 1;
      if (TryPlace(out, size, exePath, folder, kRelativeDataDir, name)) return 1;
    }
  }
  if (dataDir != nullptr && *dataDir != '\0' && std::strlen(dataDir) < kExePathSize) {
    char folder[kExePathSize + 2];
    std::snprintf(folder, sizeof folder, "%s%c", dataDir, kSeparators[0]);
    if (TryPlace(out, size, folder, std::strlen(folder), nullptr, name)) return 1;
  }
  std::strcpy(out, name);
  return 0;
}

void ChooseArchivePath() {
  static char exePath[kExePathSize];
  // Windows fills a too-small buffer to the brim: that path is cut, so unused.
  const DWORD length = GetModuleFileNameA(nullptr, exePath, sizeof exePath);
  if (length == 0 || length >= sizeof exePath) exePath[0] = '\0';
  FindArchive(kArchiveName, exePath, kInstalledDataDir, ArchivePath, sizeof ArchivePath);
}
