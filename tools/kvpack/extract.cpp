// kvpack extract: one member through ArchiveExtract, written via a temp file only on success.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "commands.h"

static int ExtractUsage() {
  std::fprintf(stderr, "usage: kvpack extract ARCHIVE MEMBER -o OUT [-p PASSWORD]\n");
  return 2;
}

// Writes the bytes next to out and renames them into place, so OUT is whole or absent.
static const char* WriteWhole(const char* out, const uint8_t* data, uint32_t size) {
  std::string temp = std::string(out) + ".kvpack-XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return "cannot create a temporary file next to the output";
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    std::remove(temp.c_str());
    return "cannot open the temporary output file";
  }
  bool written = std::fwrite(data, 1, size, f) == size;
  written = (std::fclose(f) == 0) && written;
  if (!written || std::rename(temp.c_str(), out) != 0) {
    std::remove(temp.c_str());
    return written ? "cannot rename the temporary file to the output" : "cannot write the output";
  }
  return nullptr;
}

int KvpackExtract(int argc, char** argv) {
  if (argc < 2) return ExtractUsage();
  const char* archive = argv[0];
  const char* member = argv[1];
  const char* out = nullptr;
  const char* password = nullptr;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return ExtractUsage();
    if (std::strcmp(argv[i], "-o") == 0) out = argv[i + 1];
    else if (std::strcmp(argv[i], "-p") == 0) password = argv[i + 1];
    else return ExtractUsage();
  }
  if (!out) return ExtractUsage();
  // The reader keeps at most 259 characters of path and name, 255 of password.
  if (std::strlen(archive) > 259 || std::strlen(member) > 259 || (password && std::strlen(password) > 255)) {
    std::fprintf(stderr, "kvpack: archive path or member name too long (259 at most), or password (255 at most)\n");
    return 1;
  }
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!ArchiveExtract(&data, &size, member, archive, password)) {
    std::fprintf(stderr, "kvpack: cannot extract %s from %s: %s\n", member, archive, ArchiveFailureReason());
    return 1;
  }
  const char* problem = WriteWhole(out, data, size);
  std::free(data);
  if (problem) {
    std::fprintf(stderr, "kvpack: %s: %s\n", out, problem);
    return 1;
  }
  return 0;
}
