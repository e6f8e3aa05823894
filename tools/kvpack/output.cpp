// Writing extracted bytes to disk: whole or not at all, never outside the chosen place.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string Because(const std::string& what) { return what + ": " + std::strerror(errno); }

// Folder and last step of a path; the folder is "." for a bare name.
void SplitPath(const std::string& path, std::string& folder, std::string& base) {
  // The folder keeps its trailing separator: "out/a.txt" gives "out/" and "a.txt", "/a" gives "/"
  // and "a", and "dir/" gives an empty base that callers reject.
  size_t slash = path.find_last_of("/");
#ifdef _WIN32
  // On Windows a backslash or a drive colon also ends the folder, whichever comes last, so "C:x"
  // gives "C:" and "x".
  size_t back = path.find_last_of("\\:");
  if (back != std::string::npos && (slash == std::string::npos || back > slash)) slash = back;
#endif
  if (slash == std::string::npos) {
    folder = ".";
    base = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash + 1);
    base = path.substr(slash + 1);
  }
}

std::string TempName() {
  // Callers retry when a name already exists, so a clash among the 32 random bits costs only
  // another attempt.
  static std::random_device device;
  char text[32];
  std::snprintf(text, sizeof text, ".kvpack-%08x", unsigned(device()));
  return text;
}

bool WriteAll(int fd, const uint8_t* data, uint32_t size) {
  while (size > 0) {
    // Short writes continue from where they stopped, and EINTR is retried; a write of 0 bytes
    // counts as failure, so the loop cannot spin.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= uint32_t(n);
  }
  return true;
}

}  // namespace

#ifndef _WIN32

namespace {

// A new file in the folder, made exclusively with the usual mode (0666 less the umask).
int CreateTempAt(int folder, std::string& name) {
  // O_EXCL makes an existing file or link at the name fail with EEXIST instead of being opened,
  // and then a new name is tried, up to 100 times. Any other error returns -1 at once, with errno
  // kept for the caller.
  for (int attempt = 0; attempt < 100; attempt++) {
    name = TempName();
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the new file the old one's owner and mode; the owner first, as a change
// of owner clears the set-id bits.
std::string KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return Because("cannot inspect the temporary file");
  // The owner is changed only when it differs; if that change fails, nothing is replaced.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
    return Because("cannot give the new file the old one's owner, so it was not replaced");
  // The mode, including its set-id and sticky bits (07777), is set only after the owner.
  if (fchmod(fd, old.st_mode & 07777) != 0) return Because("cannot give the new file the old one's mode");
  return "";
}

// Writes a temporary file in the folder and renames it over name: the entry is
// whole or as it was. old, when given, is the regular file being replaced.
std::string ReplaceAt(int folder, const std::string& name, const uint8_t* data, uint32_t size,
                      const struct stat* old) {
  std::string temp;
  // The temporary file sits in the destination folder, so the final renameat stays within one
  // folder and replaces the entry in one step.
  int fd = CreateTempAt(folder, temp);
  if (fd < 0) return Because("cannot create a temporary file in the output's folder");
  std::string problem = old ? KeepOwnerAndMode(fd, *old) : "";
  // Each step runs only while no problem is recorded, so the first failure's reason is the one
  // kept.
  if (problem.empty() && !WriteAll(fd, data, size)) problem = Because("cannot write the output");
  // An EINVAL from fsync, which files that cannot be synced give, is not counted as a failure.
  if (problem.empty() && fsync(fd) != 0 && errno != EINVAL) problem = Because("cannot write the output");
  // close runs even after an earlier failure, so the descriptor is never left open.
  if (close(fd) != 0 && problem.empty()) problem = Because("cannot write the output");
  if (problem.empty() && renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
    problem = Because("cannot rename the temporary file to the output");
  // On any failure the temporary file is removed, and the old entry is left as it was.
  if (!problem.empty()) unlinkat(folder, temp.c_str(), 0);
  return problem;
}

std::string ReplaceInFolderOf(const std::string& path, const uint8_t* data, uint32_t size, const struct stat* old) {
  std::string folder, base;
  SplitPath(path, folder, base);
  // A path ending in a separator, ".", or ".." names no file to replace.
  if (base.empty() || base == "." || base == "..") return "names a folder, not a file";
  // All later steps work relative to this descriptor through the *at calls.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Because("cannot open the folder " + folder);
  std::string problem = ReplaceAt(fd, base, data, size, old);
  close(fd);
  return problem;
}

// A device, FIFO or socket is written into; it is never replaced.
std::string WriteInto(const std::string& path, const uint8_t* data, uint32_t size) {
  // This setting stays in force for the rest of the process.
  std::signal(SIGPIPE, SIG_IGN);  // a FIFO whose reader left gives an error, not death
  // O_NOFOLLOW refuses a link put in place since the lstat, and O_NOCTTY keeps a terminal from
  // becoming the controlling terminal.
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Because("cannot open for writing");
  struct stat st;
  // Finding a regular file or folder after opening means the entry changed since the lstat, so
  // nothing is written.
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    close(fd);
    return "changed while it was opened; not written";
  }
  std::string problem = WriteAll(fd, data, size) ? "" : Because("cannot write");
  if (close(fd) != 0 && problem.empty()) problem = Because("cannot write");
  return problem;
}

// Where a symbolic link points, relative targets taken from the link's folder.
// The link is a copy, as callers pass the same string for both.
bool LinkTarget(const std::string link, std::string& target) {
  std::vector<char> buffer(4096);
  ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  // A result that fills the whole buffer may have been cut off, so it is refused like an error.
  if (n < 0 || size_t(n) >= buffer.size()) return false;
  target.assign(buffer.data(), size_t(n));
  // A relative target is joined to the link's folder: link "out/l" pointing to "x" becomes
  // "out/x"; for a link in ".", the target stays as read.
  if (target[0] != '/') {
    std::string folder, base;
    SplitPath(link, folder, base);
    if (folder != ".") target = (folder.back() == '/' ? folder : folder + "/") + target;
  }
  return true;
}

}  // namespace

std::string WriteOutFile(const char* out, const uint8_t* data, uint32_t size, std::string& note) {
  std::string path = out;
  // Each round inspects path without following links; a link replaces path with its target, and
  // the loop goes round again.
  for (int links = 0;; links++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      // A missing entry is made as a new file with the default mode; any other lstat error is
      // reported.
      if (errno != ENOENT) return Because("cannot inspect " + path);
      return ReplaceInFolderOf(path, data, size, nullptr);
    }
    if (S_ISLNK(st.st_mode)) {
      // At most 40 link hops are followed, so a link loop ends with an error.
      if (links >= 40) return "too many levels of symbolic links";
      if (!LinkTarget(path, path)) return Because("cannot read the symbolic link " + path);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return "is a folder";
    // Devices, FIFOs and sockets are written into, not replaced.
    if (!S_ISREG(st.st_mode)) return WriteInto(path, data, size);
    // Replacing renames a new file over this name, so the other hard links keep pointing to the
    // old bytes; note tells the caller so.
    if (st.st_nlink > 1)
      note = "had " + std::to_string(st.st_nlink) + " hard links; the new bytes went to a new file, the other names keep the old ones";
    // An existing regular file passes its stat, so the new file keeps its owner and mode.
    return ReplaceInFolderOf(path, data, size, &st);
  }
}

std::string OpenOutFolder(const char* path, OutFolder& folder) {
  folder.path = path;
  std::string made;
  // Make the missing steps of the folder the user named (mkdir -p).
  for (size_t i = 1; i <= folder.path.size(); i++) {
    if (i < folder.path.size() && folder.path[i] != '/') continue;
    made = folder.path.substr(0, i);
    // EEXIST is accepted even when the entry is not a folder; the open with O_DIRECTORY below then
    // fails.
    if (mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) return Because("cannot create the folder " + made);
  }
  folder.fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) return Because("cannot open the folder " + folder.path);
  return "";
}

void CloseOutFolder(OutFolder& folder) {
  if (folder.fd >= 0) close(folder.fd);
  // fd is reset, so a second call closes nothing.
  folder.fd = -1;
}

std::string WriteBelowFolder(const OutFolder& folder, const std::vector<std::string>& parts, const uint8_t* data,
                             uint32_t size) {
  if (parts.empty()) return "no file name";
  // A duplicate lets the loop close each step's descriptor, the first one included, without
  // closing folder.fd.
  int at = dup(folder.fd);
  if (at < 0) return Because("cannot use the output folder");
  std::string problem;
  // Every part but the last is a folder step, made if missing and then opened without following
  // links.
  for (size_t i = 0; i + 1 < parts.size() && problem.empty(); i++) {
    if (mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      problem = Because("cannot create the folder " + parts[i]);
      break;
    }
    int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP or ENOTDIR means the step is a symbolic link or not a folder; at becomes -1, and the
    // loop stops because problem is set.
    if (next < 0)
      problem = errno == ELOOP || errno == ENOTDIR ? "folder step " + parts[i] + " is a symbolic link or not a folder"
                                                   : Because("cannot open the folder " + parts[i]);
    close(at);
    at = next;
  }
  if (problem.empty()) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW inspects a link at the last step as the link itself, not its target.
    bool exists = fstatat(at, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(st.st_mode)) problem = "a folder of that name is in the way";
    // Only a regular file keeps its mode; a link, FIFO or device is replaced, not written through.
    else problem = ReplaceAt(at, parts.back(), data, size, exists && S_ISREG(st.st_mode) ? &st : nullptr);
  }
  // at is -1 after a failed step open, so only an open descriptor is closed.
  if (at >= 0) close(at);
  return problem;
}

#else  // _WIN32: no links to follow or plant by default; paths and MoveFileEx.

namespace {

std::string ReplacePath(const std::string& path, const uint8_t* data, uint32_t size) {
  std::string folder, base;
  SplitPath(path, folder, base);
  if (base.empty() || base == "." || base == "..") return "names a folder, not a file";
  // For a bare name the temporary file goes in the current folder; otherwise the folder, with its
  // trailing separator, is the prefix.
  std::string prefix = folder == "." ? "" : folder;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    temp = prefix + TempName();
    // O_BINARY keeps the bytes from newline translation. O_EXCL avoids reusing an existing name,
    // which is retried up to 100 times, and any other error stops the attempts at once.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Because("cannot create a temporary file in the output's folder");
  std::string problem = WriteAll(fd, data, size) ? "" : Because("cannot write the output");
  if (close(fd) != 0 && problem.empty()) problem = Because("cannot write the output");
  // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing file; its failure sets no
  // errno, so the reason carries no system text.
  if (problem.empty() && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    problem = "cannot rename the temporary file to the output";
  // The temporary file is removed on any failure.
  if (!problem.empty()) std::remove(temp.c_str());
  return problem;
}

// Windows drops trailing dots and spaces ("..." or ".. " would become a step up)
// and maps device names (CON, NUL, COM1, ...) to devices, in any folder.
const char* WindowsStepProblem(const std::string& part) {
  // A ':' in any step is refused outright.
  if (part.find(':') != std::string::npos) return "name holds a ':'";
  if (part.back() == '.' || part.back() == ' ') return "a name step ends in a dot or space";
  // The device check uses the part before the first dot, uppercased, so "nul.txt" and "Com1.log"
  // are both refused.
  std::string stem = part.substr(0, part.find('.'));
  for (char& c : stem) c = char(toupper((unsigned char)c));
  static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : Devices)
    if (stem == d) return "a name step is a Windows device name";
  // COM or LPT followed by one digit, as in "LPT1", is a device name too.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && isdigit((unsigned char)stem[3]))
    return "a name step is a Windows device name";
  return nullptr;
}

bool IsFolderNotLink(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // A reparse point, such as a junction or symbolic link, is not accepted as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// The note is never set here; an existing folder is refused, and anything else is replaced through
// ReplacePath.
std::string WriteOutFile(const char* out, const uint8_t* data, uint32_t size, std::string&) {
  DWORD a = GetFileAttributesA(out);
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return "is a folder";
  return ReplacePath(out, data, size);
}

std::string OpenOutFolder(const char* path, OutFolder& folder) {
  folder.path = path;
  // Each prefix ending at '/' or '\' is created and the results are ignored; only whether the full
  // path exists at the end decides success.
  for (size_t i = 1; i <= folder.path.size(); i++) {
    if (i < folder.path.size() && folder.path[i] != '/' && folder.path[i] != '\\') continue;
    CreateDirectoryA(folder.path.substr(0, i).c_str(), nullptr);
  }
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return "cannot create the folder " + folder.path;
  return "";
}

void CloseOutFolder(OutFolder&) {}

std::string WriteBelowFolder(const OutFolder& folder, const std::vector<std::string>& parts, const uint8_t* data,
                             uint32_t size) {
  if (parts.empty()) return "no file name";
  std::string path = folder.path;
  // Each step is checked before it is used. Folder steps are created, with results ignored, and
  // must then be real folders, not links; the last step is left to ReplacePath.
  for (size_t i = 0; i < parts.size(); i++) {
    if (const char* problem = WindowsStepProblem(parts[i])) return problem;
    path += "\\" + parts[i];
    if (i + 1 == parts.size()) break;
    CreateDirectoryA(path.c_str(), nullptr);
    if (!IsFolderNotLink(path)) return "folder step " + parts[i] + " is a link or not a folder";
  }
  DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return "a folder of that name is in the way";
  return ReplacePath(path, data, size);
}

#endif
