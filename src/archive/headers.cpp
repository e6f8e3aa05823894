// Archive block headers: the marker, the main header and the walk to the next file block.
#include <cstring>

#include "crc32.h"
#include "reader.h"

MarkerKind ClassifyMarker(const uint8_t b[7]) {
  static const uint8_t RarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  if (std::memcmp(b, "RE~^", 4) == 0) return MarkerOld;
  if (std::memcmp(b, RarMarker, 7) == 0 || std::memcmp(b, "Vorkan!", 7) == 0) return MarkerRar;
  return MarkerNone;
}

void DecodeMainHeader(const uint8_t b[13], MainHeaderRecord& h) {
  h.headCrc = ReadLe16(b);
  h.type = b[2];
  h.flags = ReadLe16(b + 3);
  h.headSize = ReadLe16(b + 5);
}

void DecodeFileHeader(const uint8_t b[32], FileHeaderRecord& h) {
  h.headCrc = ReadLe16(b);
  h.type = b[2];
  h.flags = ReadLe16(b + 3);
  h.headSize = ReadLe16(b + 5);
  h.packSize = ReadLe32(b + 7);
  h.unpackSize = ReadLe32(b + 11);
  h.hostOs = b[15];
  h.fileCrc = ReadLe32(b + 16);
  h.fileTime = ReadLe32(b + 20);
  h.version = b[24];
  h.method = b[25];
  h.nameSize = ReadLe16(b + 26);
  h.attributes = ReadLe32(b + 28);
}

int64_t NextBlockOffset(int64_t blockStart, uint16_t flags, uint16_t headSize, uint32_t addedSize) {
  if (headSize < 7) return -1;
  int64_t next = blockStart + headSize + ((flags & FlagAddedData) ? int64_t(addedSize) : 0);
  // Offsets are 32-bit in the format; a chain that leaves that range is broken.
  if (next <= blockStart || next > INT32_MAX) return -1;
  return next;
}

static uint32_t ReadBytes(uint8_t* destination, uint32_t n) {
  return uint32_t(std::fread(destination, 1, n, Reader.archive));
}

// Reads the 13-byte main header or the 32 fixed bytes of a block; bytes past a
// short read are zero, so a truncated header never holds stale values.
static uint32_t ReadHeaderFields(uint8_t type) {
  uint8_t bytes[FileHeaderSize] = {0};
  if (type == BlockMain) {
    uint32_t n = ReadBytes(bytes, MainHeaderSize);
    DecodeMainHeader(bytes, Reader.mainHeader);
    return n;
  }
  uint32_t n = ReadBytes(bytes, FileHeaderSize);
  DecodeFileHeader(bytes, Reader.fileHeader);
  Reader.fileHeader.runningCrc = UpdateCrc32(0xFFFFFFFFu, bytes + 2, FileHeaderSize - 2);
  return n;
}

int CheckArchiveMarker() {
  uint8_t marker[7];
  if (ReadBytes(marker, 7) < 7) return 0;
  switch (ClassifyMarker(marker)) {
    case MarkerOld:
      ARCHIVE_LOG("Attention: format as OLD detected! Can't handel archive!");
      return 0;
    case MarkerRar:
      return ReadHeaderFields(BlockMain) == MainHeaderSize ? 1 : 0;
    case MarkerNone:
      break;
  }
  ARCHIVE_LOG("unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT supported!)");
  return 0;
}

// Continues the header CRC over the name and over any further header bytes
// (file comments and other fields that archivers put after the name), which
// the archiver's CRC covers as well.
static void CheckFileHeaderCrc(int64_t blockStart, uint32_t storedNameSize) {
  FileHeaderRecord& h = Reader.fileHeader;
  uint32_t crc = UpdateCrc32(h.runningCrc, reinterpret_cast<const uint8_t*>(h.name), h.nameSize);
  bool nameCut = storedNameSize > h.nameSize;
  uint32_t covered = FileHeaderSize + storedNameSize;
  if (!nameCut && h.headSize > covered) {
    std::fseek(Reader.archive, long(blockStart + covered), SEEK_SET);
    uint8_t chunk[512];
    uint32_t left = h.headSize - covered;
    while (left > 0) {
      uint32_t n = ReadBytes(chunk, left < sizeof chunk ? left : uint32_t(sizeof chunk));
      if (n == 0) break;
      crc = UpdateCrc32(crc, chunk, n);
      left -= n;
    }
  }
  if ((nameCut || uint16_t(~crc) != h.headCrc) && !Reader.quietHeaders) ARCHIVE_LOG("file header broken");
}

// Reads the name of the file block at blockStart and leaves the stream at the
// member's packed data, which begins at the block start plus the header size.
static uint32_t ReadFileName(int64_t blockStart) {
  FileHeaderRecord& h = Reader.fileHeader;
  uint32_t storedNameSize = h.nameSize;
  if (h.nameSize > MaxNameLength) h.nameSize = MaxNameLength;
  uint32_t got = ReadBytes(reinterpret_cast<uint8_t*>(h.name), h.nameSize);
  h.name[got] = '\0';
  h.nameSize = uint16_t(got);
  CheckFileHeaderCrc(blockStart, storedNameSize);
  Reader.packedDataStart = blockStart + h.headSize;
  std::fseek(Reader.archive, long(Reader.packedDataStart), SEEK_SET);
  return got;
}

int FindNextFileBlock(uint32_t searchArgument) {
  const uint8_t wantedType = uint8_t(searchArgument & 0xFF);
  const bool stopAtSubBlock = (searchArgument & 0x8000) != 0;
  const FileHeaderRecord saved = Reader.fileHeader;
  int64_t blockStart;
  uint32_t n;
  for (;;) {
    blockStart = std::ftell(Reader.archive);
    n = ReadHeaderFields(BlockFile);
    if (n == 0 || blockStart < 0) break;
    const FileHeaderRecord& h = Reader.fileHeader;
    // A block must at least hold its common part (and the added-data size when flagged).
    if (n < 7 || ((h.flags & FlagAddedData) && n < 11)) {
      n = 0;
      break;
    }
    Reader.nextBlockOffset = NextBlockOffset(blockStart, h.flags, h.headSize, h.packSize);
    if (Reader.nextBlockOffset < 0) {
      n = 0;
      break;
    }
    if (h.type == wantedType || (h.type == BlockSub && stopAtSubBlock)) break;
    std::fseek(Reader.archive, long(Reader.nextBlockOffset), SEEK_SET);
  }
  // A file block cut off inside its fixed 32 bytes ends the chain too.
  if (n > 0 && Reader.fileHeader.type == BlockFile && n < FileHeaderSize) n = 0;
  Reader.foundType = n > 0 ? Reader.fileHeader.type : 0;
  if (n > 0 && Reader.foundType == wantedType && wantedType == BlockFile) return int(n + ReadFileName(blockStart));
  Reader.fileHeader = saved;
  if (n > 0) std::fseek(Reader.archive, long(blockStart), SEEK_SET);
  return int(n);
}
