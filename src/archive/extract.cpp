// The extraction entry: finds a member, produces its bytes and checks its CRC-32.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "archive.h"
#include "cipher.h"
#include "crc32.h"
#include "reader.h"

ReaderState Reader;

// The engine's assets are small; a member above this is refused rather than
// attempted, so a damaged size field can never ask for gigabytes.
constexpr uint32_t MaxMemberSize = 1u << 30;

static void CopyBounded(char* destination, size_t size, const char* source) {
  size_t n = 0;
  if (source)
    while (n + 1 < size && source[n]) n++;
  if (source) std::memcpy(destination, source, n);
  destination[n] = '\0';
}

// True when text is present and fits a buffer of size bytes with its NUL.
static bool FitsIn(const char* text, size_t size) { return text && std::strlen(text) < size; }

static void UppercaseInPlace(char* name) {
  for (; *name; name++)
    if (*name >= 'a' && *name <= 'z') *name = char(*name - 0x20);
}

// Backslash, slash and underscore are one character; ASCII letters match in any case.
int CompareMemberNames(const char* requested, const char* stored) {
  char a[512], b[512];
  CopyBounded(a, sizeof a, requested);
  CopyBounded(b, sizeof b, stored);
  for (char* name : {a, b}) {
    for (char* p = name; *p; p++)
      if (*p == '\\' || *p == '/') *p = '_';
    UppercaseInPlace(name);
  }
  for (size_t i = 0;; i++) {
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

uint32_t ReadPackedData(uint8_t* destination, uint32_t n) {
  if (n == 0 || !Reader.archive) return 0;
  uint32_t want = n < Reader.packedLeft ? n : Reader.packedLeft;
  uint32_t count = uint32_t(std::fread(destination, 1, want, Reader.archive));
  Reader.packedLeft -= count;
  if (Reader.cryptVersion == 0) return count;
  if (Reader.cryptVersion < 20) {
    ARCHIVE_LOG("Old Crypt() not supported!");
    return count;
  }
  // Only whole blocks inside the destination are deciphered; callers ask for
  // multiples of 16, so a short count only means the packed data ended.
  for (uint32_t offset = 0; offset < count && offset + 16 <= n; offset += 16) DecipherBlock(destination + offset);
  return count;
}

// The output holds exactly the unpacked size; an enciphered member's last block
// may reach past it, so that block is deciphered in a scratch block and only the
// member's own bytes are copied out.
static int CopyStoredMember() {
  const uint32_t size = Reader.fileHeader.unpackSize;
  const uint32_t whole = size & ~15u;
  uint32_t count = ReadPackedData(Reader.output, whole);
  if (count == whole && size > whole) {
    uint8_t scratch[16] = {0};
    uint32_t got = ReadPackedData(scratch, 16);
    uint32_t tail = size - whole;
    if (got > tail) got = tail;
    std::memcpy(Reader.output + whole, scratch, got);
    count += got;
  }
  *Reader.sizeRecord = count;
  return 1;
}

// Logs a failure where it happens and keeps it as the reason for tools.
static int FailMemberAt(const char* message, unsigned line) {
  WriteArchiveLog(message, __FILE__, line);
  Reader.failure = message;
  return 0;
}
#define FailMember(message) FailMemberAt((message), __LINE__)

// The most a member can legitimately unpack to from the packed bytes really
// present: a stored member copies them, a compressed one makes at most one
// longest match per bit it consumes.
static bool MemberSizeIsPossible(const FileHeaderRecord& h) {
  if (h.unpackSize > MaxMemberSize) return false;
  int64_t available = Reader.archiveSize - Reader.packedDataStart;
  if (available < 0) available = 0;
  if (available > int64_t(h.packSize)) available = h.packSize;
  int64_t most = h.method == MethodStored ? available : (available * 8 + 64) * MaxMatchLength;
  return int64_t(h.unpackSize) <= most;
}

static int AllocateOutput() {
  const FileHeaderRecord& h = Reader.fileHeader;
  if (!MemberSizeIsPossible(h)) return FailMember("declared size can't be produced from the member's packed data");
  // One spare byte, so that a zero-byte member still gets a real allocation.
  Reader.output = static_cast<uint8_t*>(std::malloc(size_t(h.unpackSize) + 1));
  if (!Reader.output) return FailMember("can't allocate memory for the file decompression");
  *Reader.sizeRecord = 0;
  return 1;
}

// Produces the current member: into the output when it is the wanted one, or
// only through the window when it precedes the wanted one in a solid archive.
static int ProcessMember(bool* streamStarted) {
  const FileHeaderRecord& h = Reader.fileHeader;
  if (h.version < 13 || h.version > 20) return FailMember("unknown compression method");
  if (!Reader.memberWanted && h.method == MethodStored) return 1;  // contributes nothing to a solid stream
  Reader.cryptVersion = 0;
  if (Reader.password[0] && (h.flags & FlagEnciphered)) {
    Reader.cryptVersion = h.version;
    PreparePasswordKeys(Reader.password);
  }
  Reader.packedLeft = h.packSize;
  Reader.decoder.remaining = int64_t(h.unpackSize);
  if (h.method == MethodStored) {
    CopyStoredMember();
  } else {
    // The first compressed member of an extraction always starts a fresh stream,
    // whatever its flags say: nothing decoded in this call could be continued.
    if (!*streamStarted) Reader.fileHeader.flags &= uint16_t(~FlagSolidContinue);
    *streamStarted = true;
    DecompressMember(Reader.decoder.window);
  }
  if (!Reader.output) return 1;
  if (*Reader.sizeRecord != h.unpackSize) {
    // Fill what the data did not reach so no byte of the buffer is left undefined.
    std::memset(Reader.output + *Reader.sizeRecord, 0, h.unpackSize - *Reader.sizeRecord);
    return FailMember("member data ended before the member did");
  }
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, Reader.output, h.unpackSize);
  if (crc != h.fileCrc) return FailMember("CRC32 error - file couldn't be decompressed correctly!");
  return 1;
}

static int WalkMembers() {
  bool streamStarted = false;
  // Skip the rest of the main header.
  if (Reader.mainHeader.headSize < MainHeaderSize) return FailMember("main header broken");
  std::fseek(Reader.archive, long(7 + Reader.mainHeader.headSize), SEEK_SET);
  for (int n = FindNextFileBlock(0x8000 | BlockFile); n > 0; n = FindNextFileBlock(0x8000 | BlockFile)) {
    if (Reader.foundType == BlockSub) return FailMember("Sorry, sub-headers not supported.");
    Reader.memberWanted = CompareMemberNames(Reader.memberName, Reader.fileHeader.name) == 0;
    if (Reader.memberWanted && !AllocateOutput()) return 0;
    if ((Reader.mainHeader.flags & FlagSolidArchive) || Reader.memberWanted)
      if (!ProcessMember(&streamStarted)) return 0;
    std::fseek(Reader.archive, long(Reader.nextBlockOffset), SEEK_SET);
    if (Reader.memberWanted) return 1;
  }
  Reader.failure = "member not found in the archive";
  return 0;
}

static int ExtractMember() {
  Reader.memberWanted = false;
  Reader.archive = std::fopen(Reader.archivePath, "rb");
  if (!Reader.archive) return FailMember("Error opening file.");
  std::fseek(Reader.archive, 0, SEEK_END);
  Reader.archiveSize = std::ftell(Reader.archive);
  std::fseek(Reader.archive, 0, SEEK_SET);
  if (!CheckArchiveMarker()) return FailMember("Not a RAR file");
  Reader.decoder.window = static_cast<uint8_t*>(std::malloc(WindowSize));
  if (!Reader.decoder.window) return FailMember("Can't allocate memory for decompression!");
  return WalkMembers();
}

int ArchiveExtract(uint8_t** outBuffer, uint32_t* outSize, const char* memberName, const char* archivePath,
                   const char* password) {
  OpenArchiveLogIfPending();
  BuildCrcTable();
  Reader.failure = "";
  if (!outBuffer || !outSize) return 0;
  *outBuffer = nullptr;
  *outSize = 0;
  CopyBounded(Reader.memberName, sizeof Reader.memberName, memberName);
  CopyBounded(Reader.archivePath, sizeof Reader.archivePath, archivePath);
  if (password) CopyBounded(Reader.password, sizeof Reader.password, password);
  Reader.output = nullptr;
  Reader.sizeRecord = outSize;
  static char line[2048];
  std::snprintf(line, sizeof line, "Extracting >%s< from >%s< (password is >%s<)...", memberName ? memberName : "(null)",
                archivePath ? archivePath : "(null)", password ? password : "(null)");
  ARCHIVE_LOG(line);

  // A longer path or name would be cut, and a cut path may name another file.
  int result = (FitsIn(memberName, sizeof Reader.memberName) && FitsIn(archivePath, sizeof Reader.archivePath))
                   ? ExtractMember()
                   : FailMember("Error opening file.");

  std::memset(Reader.password, 0, sizeof Reader.password);
  if (Reader.archive) std::fclose(Reader.archive);
  Reader.archive = nullptr;
  std::free(Reader.decoder.window);
  Reader.decoder.window = nullptr;
  if (result) {
    std::snprintf(line, sizeof line, "Extracted %u Bytes.", *outSize);
    ARCHIVE_LOG(line);
    Reader.failure = "";
  } else {
    std::free(Reader.output);
    Reader.output = nullptr;
    *outSize = 0;
    std::snprintf(line, sizeof line, "Error - couldn't extract >%s< and allocated %u Bytes of unused memory!",
                  Reader.memberName, *outSize);
    ARCHIVE_LOG(line);
  }
  *outBuffer = Reader.output;
  Reader.output = nullptr;
  return result;
}

const char* ArchiveFailureReason() { return Reader.failure ? Reader.failure : ""; }
