// The member table of an archive, read from its block headers and bounded by the file's size.
#include "members.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "archive/archive.h"
#include "names.h"

namespace {

struct SizedFile {
  FILE* file;
  int64_t size;
};

// Any range past the size measured at open is refused before seeking, so sizes taken from a header
// can never make a read run beyond the file.
bool ReadAt(SizedFile& f, int64_t offset, uint8_t* bytes, uint32_t n) {
  if (offset < 0 || offset + n > f.size) return false;
  return std::fseek(f.file, long(offset), SEEK_SET) == 0 && std::fread(bytes, 1, n, f.file) == n;
}

// Walks the block chain; returns "" at a clean end, else what is damaged.
const char* WalkBlocks(SizedFile& f, std::vector<MemberEntry>& members) {
  uint8_t bytes[FileHeaderSize];
  // The 7-byte marker comes first, and the main header follows right after it.
  if (!ReadAt(f, 0, bytes, 7)) return "shorter than an archive marker";
  if (ClassifyMarker(bytes) != MarkerRar) return "not a RAR archive of the supported kind";
  MainHeaderRecord main;
  if (!ReadAt(f, 7, bytes, MainHeaderSize)) return "main header cut off";
  DecodeMainHeader(bytes, main);
  // A smaller size would make the first block start inside the main header.
  if (main.headSize < MainHeaderSize) return "main header size below 13";
  int64_t offset = 7 + int64_t(main.headSize);
  while (offset < f.size) {
    // A whole file header is read when that many bytes remain, else only the tail: with 9 bytes
    // left, n is 9. The buffer is zeroed first, so a short tail decodes as zeros, not as the
    // previous block's bytes.
    uint32_t n = f.size - offset < int64_t(FileHeaderSize) ? uint32_t(f.size - offset) : FileHeaderSize;
    std::memset(bytes, 0, sizeof bytes);
    // Fewer than 7 bytes cannot hold a block header.
    if (n < 7 || !ReadAt(f, offset, bytes, n)) return "block header cut off";
    MemberEntry e;
    std::memset(&e.header, 0, sizeof e.header);
    DecodeFileHeader(bytes, e.header);
    const FileHeaderRecord& h = e.header;
    // With FlagAddedData, at least 11 bytes must have been read, so NextBlockOffset is not fed
    // fields decoded from the zeroed tail.
    if ((h.flags & FlagAddedData) && n < 11) return "block header cut off";
    int64_t next = NextBlockOffset(offset, h.flags, h.headSize, h.packSize);
    if (next < 0) return "block header size broken";
    if (h.type == BlockFile) {
      // A file block must have been read in full, and its header size must cover the fixed part
      // plus the name.
      if (n < FileHeaderSize || h.headSize < FileHeaderSize + h.nameSize) return "file header broken";
      e.name.resize(h.nameSize);
      // The name is read by its own stored length, so it may hold NUL bytes or run longer than
      // what the reader keeps.
      if (h.nameSize && !ReadAt(f, offset + FileHeaderSize, reinterpret_cast<uint8_t*>(&e.name[0]), h.nameSize))
        return "file header broken";
      e.offset = offset;
      members.push_back(e);
    }
    // The member was already pushed before this check, so a member whose data runs past the end is
    // still listed before the walk stops.
    if (next > f.size) return h.type == BlockFile ? "member data cut off" : "block cut off";
    offset = next;
  }
  return "";
}

}  // namespace

MemberTable ReadMemberTable(const char* path) {
  MemberTable table;
  SizedFile f{std::fopen(path, "rb"), 0};
  // A file that cannot be opened leaves opened false and damage empty; callers test opened first.
  if (!f.file) return table;
  table.opened = true;
  std::fseek(f.file, 0, SEEK_END);
  f.size = std::ftell(f.file);
  // ftell's -1 becomes a damage message, and the walk is skipped.
  table.damage = f.size < 0 ? "cannot find the archive's size" : WalkBlocks(f, table.members);
  std::fclose(f.file);
  return table;
}

std::vector<int> ShadowingMembers(const MemberTable& table) {
  std::vector<int> shadows;
  std::map<std::string, int> first;
  // The map keeps the first index for each reader key. emplace fails for a later duplicate and
  // hands back that first index, so "dir/a" followed by "DIR\A" gives {-1, 0}.
  for (size_t i = 0; i < table.members.size(); i++) {
    auto found = first.emplace(MemberNameKey(table.members[i].name), int(i));
    shadows.push_back(found.second ? -1 : found.first->second);
  }
  return shadows;
}

std::string FailureReason(const FileHeaderRecord* header, const char* password) {
  std::string reason = ArchiveFailureReason();
  // An enciphered member without a password gets only the password hint; with a password, the
  // reader's reason gets the wrong-password note appended.
  if (header && (header->flags & FlagEnciphered)) {
    if (!password) return "enciphered; give the password with -p";
    reason += " (wrong password or damaged data)";
  }
  return reason;
}
