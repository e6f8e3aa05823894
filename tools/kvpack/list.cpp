// kvpack list: prints one line per member, walking the block headers bounded by the file size.
#include <cstdio>
#include <cstring>

#include "archive/reader.h"
#include "commands.h"

// Method byte as a short word: stored, m1 (fastest) to m5 (best), else its value.
static const char* MethodName(uint8_t method, char* scratch, size_t size) {
  if (method == MethodStored) return "stored";
  if (method > MethodStored && method <= MethodStored + 5) std::snprintf(scratch, size, "m%d", method - MethodStored);
  else std::snprintf(scratch, size, "0x%02X", method);
  return scratch;
}

static const char* FlagWords(uint16_t flags) {
  bool enciphered = flags & FlagEnciphered, solid = flags & FlagSolidContinue;
  if (enciphered && solid) return "enciphered,solid";
  if (enciphered) return "enciphered";
  if (solid) return "solid";
  return "-";
}

struct ListFile {
  FILE* file;
  int64_t size;
};

static bool ReadAt(ListFile& f, int64_t offset, uint8_t* bytes, uint32_t n) {
  if (offset < 0 || offset + n > f.size) return false;
  return std::fseek(f.file, long(offset), SEEK_SET) == 0 && std::fread(bytes, 1, n, f.file) == n;
}

static void PrintMember(ListFile& f, int64_t offset, const FileHeaderRecord& h) {
  uint8_t name[65536];
  uint32_t nameSize = h.nameSize;
  if (!ReadAt(f, offset + FileHeaderSize, name, nameSize)) nameSize = 0;
  char method[8];
  std::printf("%.*s\t%u\t%u\t%s\t%u.%u\t%s\n", int(nameSize), reinterpret_cast<const char*>(name), h.packSize,
              h.unpackSize, MethodName(h.method, method, sizeof method), h.version / 10u, h.version % 10u,
              FlagWords(h.flags));
}

// Walks the block chain; returns "" at a clean end, else what is damaged.
static const char* ListBlocks(ListFile& f) {
  uint8_t bytes[FileHeaderSize];
  if (!ReadAt(f, 0, bytes, 7)) return "shorter than an archive marker";
  if (ClassifyMarker(bytes) != MarkerRar) return "not a RAR archive of the supported kind";
  MainHeaderRecord main;
  if (!ReadAt(f, 7, bytes, MainHeaderSize)) return "main header cut off";
  DecodeMainHeader(bytes, main);
  if (main.headSize < MainHeaderSize) return "main header size below 13";
  int64_t offset = 7 + int64_t(main.headSize);
  while (offset < f.size) {
    uint32_t n = f.size - offset < int64_t(FileHeaderSize) ? uint32_t(f.size - offset) : FileHeaderSize;
    std::memset(bytes, 0, sizeof bytes);
    if (n < 7 || !ReadAt(f, offset, bytes, n)) return "block header cut off";
    FileHeaderRecord h;
    DecodeFileHeader(bytes, h);
    if ((h.flags & FlagAddedData) && n < 11) return "block header cut off";
    int64_t next = NextBlockOffset(offset, h.flags, h.headSize, h.packSize);
    if (next < 0) return "block header size broken";
    if (h.type == BlockFile) {
      if (n < FileHeaderSize || h.headSize < FileHeaderSize + h.nameSize) return "file header broken";
      PrintMember(f, offset, h);
    }
    if (next > f.size) return h.type == BlockFile ? "member data cut off" : "block cut off";
    offset = next;
  }
  return "";
}

int KvpackList(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: kvpack list ARCHIVE\n");
    return 2;
  }
  ListFile f{std::fopen(argv[0], "rb"), 0};
  if (!f.file) {
    std::fprintf(stderr, "kvpack: cannot open %s\n", argv[0]);
    return 1;
  }
  std::fseek(f.file, 0, SEEK_END);
  f.size = std::ftell(f.file);
  const char* damage = ListBlocks(f);
  std::fclose(f.file);
  if (*damage) {
    std::fprintf(stderr, "kvpack: %s: damaged archive: %s\n", argv[0], damage);
    return 1;
  }
  return 0;
}
