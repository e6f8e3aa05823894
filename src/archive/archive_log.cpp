// The reader's debug log: one time-stamped entry per event, reopened for each entry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "archive.h"
#include "reader.h"

static bool LogPending = true;
static bool LogEnabled = false;
static uint32_t LogStartTick = 0;
static char LogPath[1024] = "";

// The system tick count: milliseconds of a monotonic clock, wrapping at 32 bits.
static uint32_t TickCount() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "C:\temp\name" names a drive-letter path; on hosts without drive letters the log
// goes to the same file name in the temporary folder. No created file name ever
// holds a backslash.
static void MapLogPath(const char* path, char* mapped, size_t size) {
#ifdef _WIN32
  std::snprintf(mapped, size, "%s", path);
#else
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  const char* slash = std::strrchr(name, '/');
  if (slash) name = slash + 1;
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  std::snprintf(mapped, size, "%s/%s", folder, name);
#endif
}

// Opens the log for writing, truncated when `truncate` is set, else appending.
// The log lives in a shared temporary folder, so on POSIX hosts it is never
// reached through a symbolic link, is created private (0600), and is used only
// when it is a regular file of ours with no other name; otherwise nothing is logged.
static FILE* OpenLogFile(bool truncate) {
#ifdef _WIN32
  return std::fopen(LogPath, truncate ? "w" : "a");
#else
  int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (truncate ? O_CREAT : O_APPEND);
  int fd = open(LogPath, flags, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
      (truncate && (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0))) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, truncate ? "w" : "a");
  if (!f) close(fd);
  return f;
#endif
}

void OpenArchiveLog(const char* path) {
  LogStartTick = TickCount();
  MapLogPath(path, LogPath, sizeof LogPath);
  FILE* f = OpenLogFile(true);
  if (!f) return;
  LogEnabled = true;
  std::fprintf(f, "Debug log of Vorkan's ZIRAzuvEve\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n");
  std::fprintf(f, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
  std::fclose(f);
}

void WriteArchiveLog(const char* message, const char* sourcePath, unsigned line) {
  if (!LogEnabled) return;
  FILE* f = OpenLogFile(false);
  if (!f) return;
  std::fprintf(f, " %8u ms (line %u in %s):\n              - %s\n", unsigned(TickCount() - LogStartTick), line,
               sourcePath, message);
  std::fclose(f);
}

// Called at the start of every extraction.
void OpenArchiveLogIfPending() {
  if (!LogPending) return;
  LogPending = false;
  OpenArchiveLog("C:\\temp\\debug_archive.txt");
}

const char* ArchiveLogPath() { return LogPath; }

void ArchiveLogRearm() {
  LogPending = true;
  LogEnabled = false;
  LogPath[0] = '\0';
}

// The engine's one way into the log (the asset loaders' notes).
void ArchiveLogNote(const char* source, int line, const char* text) {
  WriteArchiveLog(text ? text : "", source ? source : "?", line < 0 ? 0u : unsigned(line));
}
