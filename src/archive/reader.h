// The archive reader's one state record and the operations its parts share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio.h"
#include "rar20_tables.h"

// ---- block headers ----------------------------------------------------------

constexpr uint8_t BlockMain = 0x73;
constexpr uint8_t BlockFile = 0x74;
constexpr uint8_t BlockSub = 0x77;
constexpr uint16_t FlagSolidArchive = 0x08;   // main header
constexpr uint16_t FlagEnciphered = 0x04;     // file header
constexpr uint16_t FlagSolidContinue = 0x10;  // file header
constexpr uint16_t FlagAddedData = 0x8000;    // any block
constexpr uint8_t MethodStored = 0x30;
constexpr uint32_t MaxNameLength = 259;
constexpr uint32_t FileHeaderSize = 32;
constexpr uint32_t MainHeaderSize = 13;

struct MainHeaderRecord {
  uint16_t headCrc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
};

struct FileHeaderRecord {
  uint16_t headCrc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint32_t packSize;
  uint32_t unpackSize;
  uint8_t hostOs;
  uint32_t fileCrc;
  uint32_t fileTime;
  uint8_t version;
  uint8_t method;
  uint16_t nameSize;
  uint32_t attributes;
  char name[MaxNameLength + 1];
  uint32_t runningCrc;  // CRC state over header bytes 2..31
};

enum MarkerKind { MarkerNone, MarkerRar, MarkerOld };

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
MarkerKind ClassifyMarker(const uint8_t bytes[7]);
void DecodeMainHeader(const uint8_t bytes[13], MainHeaderRecord& header);
// Decodes the 32 fixed bytes of a file header (the name is read separately).
void DecodeFileHeader(const uint8_t bytes[32], FileHeaderRecord& header);
// Where the block after one starting at blockStart begins; -1 when the header is
// too short or the chain would not move forward.
int64_t NextBlockOffset(int64_t blockStart, uint16_t flags, uint16_t headSize, uint32_t addedSize);

// ---- bit input and Huffman tables -------------------------------------------

constexpr uint32_t InputSize = 8192;
constexpr uint32_t InputCarry = 32;           // bytes kept in front of a refill
constexpr uint32_t InputRefillStep = 8162;    // main loop refills above this
constexpr uint32_t InputRefillTables = 8167;  // a table set refills above this
constexpr uint32_t InputRefillLength = 8187;  // each code length refills above this

struct BitInput {
  uint8_t buffer[InputSize + 8];  // 8 spare zero bytes: no peek can leave the array
  uint32_t position;
  uint32_t bitOffset;
  uint32_t readTop;  // one past the last delivered byte
};

constexpr uint32_t QuickBits = 10;

struct DecodeTable {
  uint32_t count;
  uint32_t limits[16];
  uint32_t positions[16];
  uint32_t symbols[MainTableSize];
  // By the first 10 bits wherever they decide the code (lengths up to 10): the
  // length in the top 4 bits and the symbol below; 0 when a longer code needs
  // the limits. Derived from limits, positions and symbols alone.
  uint16_t quick[1 << QuickBits];
};

void RefillInput(bool initial);
void BuildDecodeTable(const uint8_t* lengths, DecodeTable& table, uint32_t count);
inline uint32_t PeekBits16();
inline void SkipBits(uint32_t n);
inline uint32_t DecodeSymbol(const DecodeTable& table);

// ---- decoder ----------------------------------------------------------------

struct DecoderState {
  uint8_t* window;
  uint32_t writePosition;
  uint32_t flushedPosition;
  int64_t remaining;  // wide, so that no declared size can overflow it
  uint32_t lastLength, lastDistance;
  uint32_t recentDistances[4];
  uint32_t recentIndex;
  bool audioMode;
  uint32_t channelCount;
  uint32_t currentChannel;
  uint8_t previousLengths[MaxCodeSetSize];
  DecodeTable mainTable, distanceTable, repeatTable, lengthCodeTable;
  DecodeTable audioTables[AudioMaxChannels];
  AudioChannelState channels[AudioMaxChannels];
  int32_t sharedDelta;
  bool inputExhausted;  // the member's packed bits ran out before its bytes did
  // The window is reused between extractions instead of being cleared: while
  // windowStale is set, bytes at and past the first write since the last reset
  // may be left from earlier use, and a match reaching them clears them first.
  bool windowStale;
  uint64_t writtenBefore;        // bytes written since the reset, up to this member
  int64_t memberStartRemaining;  // remaining when this member's loop began
};

// ---- the one reader state ---------------------------------------------------

struct ReaderState {
  char memberName[MaxNameLength + 1];
  char archivePath[260];
  char password[256];
  FILE* archive;
  int64_t archiveSize;
  uint8_t* output;
  uint32_t outputCapacity;  // bytes allocated for the output (one spare byte besides)
  bool outputAllocFailed;   // growing the output failed
  uint32_t* sizeRecord;
  bool memberWanted;
  int64_t nextBlockOffset;
  int64_t packedDataStart;
  uint32_t packedLeft;
  int cryptVersion;
  MainHeaderRecord mainHeader;
  FileHeaderRecord fileHeader;
  uint8_t foundType;
  const char* failure;  // reason of the latest failure, for tools
  bool quietHeaders;    // a scan of the headers alone logs nothing
  BitInput input;
  DecoderState decoder;
};

extern ReaderState Reader;

// ---- operations -------------------------------------------------------------

void WriteArchiveLog(const char* message, const char* sourcePath, unsigned line);
#define ARCHIVE_LOG(message) WriteArchiveLog((message), __FILE__, __LINE__)
void OpenArchiveLog(const char* path);
void OpenArchiveLogIfPending();

int CheckArchiveMarker();
int FindNextFileBlock(uint32_t searchArgument);
uint32_t ReadPackedData(uint8_t* destination, uint32_t n);
int CompareMemberNames(const char* requested, const char* stored);

void ResetDecoderState(bool continueSolid);
void DecompressMember(uint8_t* window);
void ReadCodeLengths();
void FlushWindow();
// Makes room for at least `needed` output bytes (at most the declared size); 0 on failure.
int GrowOutput(uint32_t needed);

// ---- the bit reader's hot path, inlined into the decoder --------------------

// A read position over the input buffer that a decoding loop can keep in registers:
// a count of bits from the buffer's start, and the bits from there on in one
// register, so a peek is a shift and a skip does not wait for a load.
struct BitCursor {
  const uint8_t* buffer;
  uint32_t bits;
  uint32_t count;  // real bits in `ahead`
  uint64_t ahead;  // the next bits, first in bit 63
};

// Loads the bits ahead: eight bytes from the current byte. The decoder peeks at
// most 3 bytes past a refill bound (InputRefillLength, the highest), and the
// buffer's 8 spare bytes keep those loads inside the array.
inline void CursorLoad(BitCursor& c) {
  uint64_t v;
  std::memcpy(&v, c.buffer + (c.bits >> 3), 8);
  c.ahead = __builtin_bswap64(v) << (c.bits & 7);  // the first byte most significant
  c.count = 64 - (c.bits & 7);
}

// The next bits left-aligned, first bit in bit 31, at least 25 of them real.
inline uint32_t CursorPeekTop(BitCursor& c) {
  if (c.count < 25) CursorLoad(c);
  return uint32_t(c.ahead >> 32);
}

// The next 16 bits, first bit in bit 15.
inline uint32_t CursorPeek16(BitCursor& c) { return CursorPeekTop(c) >> 16; }

// Moves past n bits (at most 25) of those just peeked.
inline void CursorSkip(BitCursor& c, uint32_t n) {
  c.bits += n;
  c.ahead <<= n;
  c.count -= n;
}

// Canonical decode: the code length is the first whose left-aligned limit lies
// above the peeked bits; the quick table answers for lengths up to 10.
inline uint32_t CursorDecode(BitCursor& c, const DecodeTable& t) {
  uint32_t top = CursorPeekTop(c);
  uint32_t quick = t.quick[top >> (32 - QuickBits)];
  if (quick != 0) {
    CursorSkip(c, quick >> 12);
    return quick & 0xFFF;
  }
  uint32_t b = (top >> 16) & 0xFFFE;
  const uint32_t* lim = t.limits;
  // Longer than the quick bits: the first of lengths 11..14 whose limit lies above, else 15.
  uint32_t length = QuickBits + 1;
  while (length < 15 && b >= lim[length]) length++;
  CursorSkip(c, length);
  uint32_t index = t.positions[length] + ((b - lim[length - 1]) >> (16 - length));
  if (index >= t.count) index = 0;
  return t.symbols[index];
}

static_assert(InputRefillLength + 3 + 8 <= sizeof(BitInput::buffer), "bit loads stay inside the input buffer");

inline BitCursor InputCursor() {
  BitCursor c = {Reader.input.buffer, Reader.input.position * 8 + Reader.input.bitOffset, 0, 0};
  CursorLoad(c);
  return c;
}
inline void StoreCursor(const BitCursor& c) {
  Reader.input.position = c.bits >> 3;
  Reader.input.bitOffset = c.bits & 7;
}

inline uint32_t PeekBits16() {
  BitCursor c = InputCursor();
  return CursorPeek16(c);
}

inline void SkipBits(uint32_t n) {
  BitCursor c = InputCursor();
  CursorSkip(c, n);
  StoreCursor(c);
}

// The b extra bits that follow a table entry: the value to add. Without a branch
// for b = 0, whose shift by 16 leaves nothing of the 16 peeked bits.
inline uint32_t CursorExtraBits(BitCursor& c, uint32_t b) {
  uint32_t v = CursorPeek16(c) >> (16 - b);
  CursorSkip(c, b);
  return v;
}

inline uint32_t DecodeSymbol(const DecodeTable& table) {
  BitCursor c = InputCursor();
  uint32_t s = CursorDecode(c, table);
  StoreCursor(c);
  return s;
}
