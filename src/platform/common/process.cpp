// process.cpp: the process-level calls: the program's own path and sleeping.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform.h"

void (*PlatformSleepHook)(DWORD milliseconds);
const char* PlatformModulePath;

void WINAPI Sleep(DWORD milliseconds) {
  if (PlatformSleepHook != nullptr) {
    PlatformSleepHook(milliseconds);
    return;
  }
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

DWORD WINAPI GetModuleFileNameA(HINSTANCE module, LPSTR path, DWORD size) {
  if (path == nullptr || size == 0) return 0;
  path[0] = '\0';
  if (module != nullptr) return 0;
  if (PlatformModulePath != nullptr) {
    const size_t length = std::strlen(PlatformModulePath);
    if (length == 0 || length >= size) return 0;
    std::memcpy(path, PlatformModulePath, length + 1);
    return static_cast<DWORD>(length);
  }
  // readlink does not terminate and cuts silently: a result that fills the
  // whole buffer may have been cut, so it is refused.
  const ssize_t n = readlink("/proc/self/exe", path, size);
  if (n <= 0 || static_cast<DWORD>(n) >= size) {
    path[0] = '\0';
    return 0;
  }
  path[n] = '\0';
  return static_cast<DWORD>(n);
}
