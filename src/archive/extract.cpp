// The extraction entry: finds a member, produces its bytes and checks its CRC-32.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// The key schedule of the last password: the game asks with one password for
// every member, and the schedule is most of a small member's cost.
struct KeyScheduleCache {
  bool valid;
  char password[256];
  uint32_t key[4];
  uint8_t table[256];
};
static KeyScheduleCache KeyCache;

static void PrepareKeysCached(const char* password) {
  if (KeyCache.valid && std::strcmp(KeyCache.password, password) == 0) {
    std::memcpy(CipherKey, KeyCache.key, sizeof CipherKey);
    std::memcpy(SubstitutionTable, KeyCache.table, sizeof SubstitutionTable);
    return;
  }
  PreparePasswordKeys(password);
  CopyBounded(KeyCache.password, sizeof KeyCache.password, password);
  std::memcpy(KeyCache.key, CipherKey, sizeof CipherKey);
  std::memcpy(KeyCache.table, SubstitutionTable, sizeof SubstitutionTable);
  KeyCache.valid = true;
}

static void ForgetKeySchedule() {
  std::memset(&KeyCache, 0, sizeof KeyCache);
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
  uint32_t blocks = (count + 15) / 16;
  if (blocks > n / 16) blocks = n / 16;
  DecipherBlocks(destination, blocks);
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

// A compressed member's output starts at most this large and grows with the
// bytes really produced, so a false declared size costs no memory up front.
constexpr uint32_t FirstOutputCapacity = 1u << 20;

static int AllocateOutput() {
  const FileHeaderRecord& h = Reader.fileHeader;
  if (!MemberSizeIsPossible(h)) return FailMember("declared size can't be produced from the member's packed data");
  // A stored member's size is bounded by the bytes present (checked above).
  uint32_t capacity = h.unpackSize;
  if (h.method != MethodStored && capacity > FirstOutputCapacity) capacity = FirstOutputCapacity;
  // One spare byte, so that a zero-byte member still gets a real allocation.
  Reader.output = static_cast<uint8_t*>(std::malloc(size_t(capacity) + 1));
  if (!Reader.output) return FailMember("can't allocate memory for the file decompression");
  Reader.outputCapacity = capacity;
  Reader.outputAllocFailed = false;
  *Reader.sizeRecord = 0;
  return 1;
}

int GrowOutput(uint32_t needed) {
  if (needed <= Reader.outputCapacity) return 1;
  const uint32_t declared = Reader.fileHeader.unpackSize;
  if (needed > declared || Reader.outputAllocFailed) return 0;
  uint64_t capacity = uint64_t(Reader.outputCapacity) * 2;
  if (capacity < needed) capacity = needed;
  if (capacity > declared) capacity = declared;
  void* grown = std::realloc(Reader.output, size_t(capacity) + 1);
  if (!grown) {
    ARCHIVE_LOG("can't allocate memory for the file decompression");
    Reader.outputAllocFailed = true;
    return 0;
  }
  Reader.output = static_cast<uint8_t*>(grown);
  Reader.outputCapacity = uint32_t(capacity);
  return 1;
}

// A member whose data fails its check: for an enciphered one the log also says
// what the likely cause is (the reason for tools stays the check's own message).
static int FailMemberData(const char* message, unsigned line) {
  WriteArchiveLog(message, __FILE__, line);
  Reader.failure = message;
  if (Reader.fileHeader.flags & FlagEnciphered) WriteArchiveLog("wrong password or damaged data", __FILE__, line);
  return 0;
}
#define FailData(message) FailMemberData((message), __LINE__)

// Produces the current member: into the output when it is the wanted one, or
// only through the window when it precedes the wanted one in a solid archive.
static int ProcessMember(bool* streamStarted) {
  const FileHeaderRecord& h = Reader.fileHeader;
  if (h.version < 13 || h.version > 20) return FailMember("unknown compression method");
  if (!Reader.memberWanted && h.method == MethodStored) return 1;  // contributes nothing to a solid stream
  Reader.cryptVersion = 0;
  if (Reader.password[0] && (h.flags & FlagEnciphered)) {
    Reader.cryptVersion = h.version;
    PrepareKeysCached(Reader.password);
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
  // A short member fails here, before its CRC and without touching the bytes
  // it never produced: the buffer is freed on failure anyway.
  if (Reader.outputAllocFailed) {  // already logged where the growth failed
    Reader.failure = "can't allocate memory for the file decompression";
    return 0;
  }
  if (*Reader.sizeRecord != h.unpackSize) return FailData("member data ended before the member did");
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, Reader.output, h.unpackSize);
  if (crc != h.fileCrc) return FailData("CRC32 error - file couldn't be decompressed correctly!");
  return 1;
}

// ---- the kept session ------------------------------------------------------
// After a successful extraction the archive stays open with the decoder state
// as the member left it, so that a request for a later member continues the
// walk there instead of decoding the solid stream again from its start. It is
// used only when the file, the password and the request make a fresh walk give
// the same result; otherwise it is dropped.

struct FileIdentity {
  uint64_t device, inode;
  int64_t size, modified, modifiedNs, changed, changedNs;
};

static bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
         a.modifiedNs == b.modifiedNs && a.changed == b.changed && a.changedNs == b.changedNs;
}

static FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtime), 0,
                     int64_t(st.st_ctime), 0};
#ifndef _WIN32
  id.modifiedNs = int64_t(st.st_mtim.tv_nsec);
  id.changedNs = int64_t(st.st_ctim.tv_nsec);
#endif
  return id;
}

constexpr uint32_t KeptHeaderBytes = 64;

struct KeptSession {
  bool valid;
  char path[260];
  char password[256];
  FileIdentity identity;
  FILE* archive;
  int64_t archiveSize;
  MainHeaderRecord mainHeader;
  int64_t resumeOffset;   // the block after the member last extracted
  int64_t headerOffset;   // that member's header, read again before resuming
  uint32_t headerLength;
  uint8_t header[KeptHeaderBytes];
  bool streamStarted;     // the decoder holds a stream that later members continue
};
static KeptSession Session;

static void DropSession() {
  if (Session.archive) std::fclose(Session.archive);
  std::memset(&Session, 0, sizeof Session);
}

static uint32_t ReadAt(FILE* f, int64_t offset, uint8_t* bytes, uint32_t n) {
  if (std::fseek(f, long(offset), SEEK_SET) != 0) return 0;
  return uint32_t(std::fread(bytes, 1, n, f));
}

// Keeps the open archive and where the walk stands after a successful extraction.
static void KeepSession(bool streamStarted) {
  DropSession();
  struct stat st;
  if (fstat(fileno(Reader.archive), &st) != 0) return;
  const FileHeaderRecord& h = Reader.fileHeader;
  Session.headerOffset = Reader.packedDataStart - h.headSize;
  Session.headerLength = ReadAt(Reader.archive, Session.headerOffset, Session.header, KeptHeaderBytes);
  if (Session.headerLength == 0) return;
  Session.identity = IdentityOf(st);
  CopyBounded(Session.path, sizeof Session.path, Reader.archivePath);
  CopyBounded(Session.password, sizeof Session.password, Reader.password);
  Session.archive = Reader.archive;
  Session.archiveSize = Reader.archiveSize;
  Session.mainHeader = Reader.mainHeader;
  Session.resumeOffset = Reader.nextBlockOffset;
  // Members of a non-solid archive are decoded alone, so none continues another.
  Session.streamStarted = streamStarted && (Reader.mainHeader.flags & FlagSolidArchive);
  Session.valid = true;
  Reader.archive = nullptr;  // owned by the session now
}

// Offset of the first file block whose name matches the request, from a walk
// over the headers alone; -1 when none matches before the chain ends or stops.
static int64_t LocateMember() {
  Reader.quietHeaders = true;
  int64_t found = -1;
  std::fseek(Reader.archive, long(7 + Reader.mainHeader.headSize), SEEK_SET);
  for (int n = FindNextFileBlock(0x8000 | BlockFile); n > 0 && Reader.foundType == BlockFile;
       n = FindNextFileBlock(0x8000 | BlockFile)) {
    if (CompareMemberNames(Reader.memberName, Reader.fileHeader.name) == 0) {
      found = Reader.packedDataStart - Reader.fileHeader.headSize;
      break;
    }
    std::fseek(Reader.archive, long(Reader.nextBlockOffset), SEEK_SET);
  }
  Reader.quietHeaders = false;
  return found;
}

// Takes the kept session up when the request continues it: the same file,
// unchanged, the same password, and the member's first occurrence lying after
// the member last extracted. Returns true with the archive positioned there.
static bool ResumeSession() {
  if (!Session.valid) return false;
  struct stat st;
  bool same = std::strcmp(Session.path, Reader.archivePath) == 0 &&
              std::strcmp(Session.password, Reader.password) == 0 && stat(Reader.archivePath, &st) == 0 &&
              SameIdentity(IdentityOf(st), Session.identity);
  uint8_t header[KeptHeaderBytes];
  if (same)
    same = ReadAt(Session.archive, Session.headerOffset, header, KeptHeaderBytes) == Session.headerLength &&
           std::memcmp(header, Session.header, Session.headerLength) == 0;
  if (!same) return false;
  Reader.archive = Session.archive;
  Reader.archiveSize = Session.archiveSize;
  Reader.mainHeader = Session.mainHeader;
  if (LocateMember() < Session.resumeOffset) {
    Reader.archive = nullptr;
    return false;
  }
  Session.archive = nullptr;  // back in the reader's hands for this extraction
  std::fseek(Reader.archive, long(Session.resumeOffset), SEEK_SET);
  return true;
}

// The walk over the file blocks, from the first one or from where a kept
// session stopped.
static int WalkMembers(bool resumed) {
  bool streamStarted = resumed && Session.streamStarted;
  if (!resumed) {
    // Skip the rest of the main header.
    if (Reader.mainHeader.headSize < MainHeaderSize) return FailMember("main header broken");
    std::fseek(Reader.archive, long(7 + Reader.mainHeader.headSize), SEEK_SET);
  }
  Session.valid = false;
  for (int n = FindNextFileBlock(0x8000 | BlockFile); n > 0; n = FindNextFileBlock(0x8000 | BlockFile)) {
    if (Reader.foundType == BlockSub) return FailMember("Sorry, sub-headers not supported.");
    Reader.memberWanted = CompareMemberNames(Reader.memberName, Reader.fileHeader.name) == 0;
    if (Reader.memberWanted && !AllocateOutput()) return 0;
    if ((Reader.mainHeader.flags & FlagSolidArchive) || Reader.memberWanted)
      if (!ProcessMember(&streamStarted)) return 0;
    std::fseek(Reader.archive, long(Reader.nextBlockOffset), SEEK_SET);
    if (Reader.memberWanted) {
      KeepSession(streamStarted);
      return 1;
    }
  }
  return FailMember("member not found in the archive");
}

// The window is allocated once and reused by every later extraction.
static bool EnsureWindow() {
  if (!Reader.decoder.window) Reader.decoder.window = static_cast<uint8_t*>(std::malloc(WindowSize));
  return Reader.decoder.window != nullptr;
}

static int ExtractMember() {
  Reader.memberWanted = false;
  if (ResumeSession()) return WalkMembers(true);
  DropSession();
  Reader.archive = std::fopen(Reader.archivePath, "rb");
  if (!Reader.archive) return FailMember("Error opening file.");
  std::fseek(Reader.archive, 0, SEEK_END);
  Reader.archiveSize = std::ftell(Reader.archive);
  std::fseek(Reader.archive, 0, SEEK_SET);
  if (!CheckArchiveMarker()) return FailMember("Not a RAR file");
  if (!EnsureWindow()) return FailMember("Can't allocate memory for decompression!");
  return WalkMembers(false);
}

// The password is never written to the log; its length stands in for it.
static void DescribePassword(const char* password, char* text, size_t size) {
  if (!password) {
    std::snprintf(text, size, "(null)");
    return;
  }
  size_t length = 0;
  while (length < 255 && password[length]) length++;
  std::snprintf(text, size, "*%u characters*", unsigned(length));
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
  Reader.outputCapacity = 0;
  Reader.outputAllocFailed = false;
  Reader.sizeRecord = outSize;
  static char line[2048];
  char masked[32];
  DescribePassword(password, masked, sizeof masked);
  std::snprintf(line, sizeof line, "Extracting >%s< from >%s< (password is >%s<)...", memberName ? memberName : "(null)",
                archivePath ? archivePath : "(null)", masked);
  ARCHIVE_LOG(line);

  // A longer path or name would be cut, and a cut path may name another file.
  int result = (FitsIn(memberName, sizeof Reader.memberName) && FitsIn(archivePath, sizeof Reader.archivePath))
                   ? ExtractMember()
                   : FailMember("Error opening file.");

  std::memset(Reader.password, 0, sizeof Reader.password);
  // On success the session owns the archive; otherwise it is closed here.
  if (Reader.archive) std::fclose(Reader.archive);
  Reader.archive = nullptr;
  if (!result) DropSession();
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

void ArchiveCloseSession() {
  DropSession();
  ForgetKeySchedule();
}

const char* ArchiveFailureReason() { return Reader.failure ? Reader.failure : ""; }
