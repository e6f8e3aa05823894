// Test-only archive builder: bit writer, uniform-code stream writer, block and member writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Bits are written most significant first, as the decoder reads them.
struct BitWriter {
  Bytes bytes;
  uint64_t bitCount = 0;
  void Put(uint32_t value, int bits);
};

// The format's length/distance tables, derived here from their construction rule
// (each group's base follows the previous base plus its range), not copied.
struct DerivedTables {
  uint32_t lengthBase[28], lengthBits[28];
  uint32_t distanceBase[48], distanceBits[48];
  DerivedTables();
};
extern const DerivedTables Derived;

// A compressed stream whose table sets give all symbols of a table the same code
// length b: the canonical code of symbol s is then simply s written in b bits.
struct StreamWriter {
  BitWriter bits;
  int mainBits = 9, distanceBits = 6, repeatBits = 5, audioBits = 9;
  // A set of the LZ kind. With keep set, each length is written as a delta to
  // the previous set's length (previous, 374 entries) instead of absolutely.
  void Tables(bool keep = false, const std::vector<int>& previous = {});
  // The lengths such a set gives: main, distance and repeat lengths in a row.
  std::vector<int> SetLengths() const;
  void AudioTables(int channels, bool keep = false);
  void Symbol(uint32_t s) { bits.Put(s, mainBits); }
  void Literal(uint8_t b) { Symbol(b); }
  // Long match (symbols 270..297); length is the real copy length, bonus included.
  void Long(uint32_t length, uint32_t distance);
  // Symbols 257..260: back = 1..4 picks the distance; length is the real length.
  void Repeat(int back, uint32_t length, uint32_t distanceForBonus);
  void Short(int code, uint32_t extra);
  void Audio(uint32_t delta) { bits.Put(delta, audioBits); }
  Bytes Finish() const { return bits.bytes; }
  void CodeLengths(const std::vector<int>& lengths, const std::vector<int>& previous);
};

// Bonus bytes that a far distance adds to a coded length.
uint32_t LongBonus(uint32_t distance);
uint32_t RepeatBonus(uint32_t distance);

// Reference model of the decoder's output: literals and overlapping copies.
void ApplyCopy(Bytes& out, uint32_t length, uint32_t distance);

struct MemberSpec {
  std::string name;
  Bytes data;            // the member's real bytes (for the CRC and the unpacked size)
  Bytes packed;          // what goes into the archive; stored members use data when empty
  uint8_t method = 0x30;
  uint8_t version = 20;
  uint16_t flags = 0;
  Bytes extraHeader;     // bytes between the name and the packed data, inside the header
  bool breakHeaderCrc = false;
  const char* password = nullptr;  // enciphers the packed bytes (padded to 16)
  int64_t unpackSizeOverride = -1;
  int64_t nameSizeOverride = -1;
};

constexpr uint8_t MethodNormal = 0x33;

// A compressed member: its real bytes and the stream that decodes to them.
inline MemberSpec Compressed(const std::string& name, const Bytes& expected, const Bytes& stream,
                             uint16_t flags = 0) {
  MemberSpec m;
  m.name = name;
  m.data = expected;
  m.packed = stream;
  m.method = MethodNormal;
  m.flags = flags;
  return m;
}

struct ArchiveBuilder {
  Bytes bytes;
  explicit ArchiveBuilder(uint16_t mainFlags = 0, const char* marker = nullptr, int mainExtra = 0);
  ArchiveBuilder& Member(const MemberSpec& m);
  // Any other block: its type, flags, header bytes after the 7 common ones, added data.
  ArchiveBuilder& Block(uint8_t type, uint16_t flags, const Bytes& headerRest, const Bytes& added = {});
  ArchiveBuilder& End();
};

uint32_t Crc32Of(const Bytes& data);
Bytes Pattern(size_t size, uint32_t seed);
// Writes bytes to a fresh file in the test's temporary folder; returns its path.
std::string WriteTempFile(const std::string& name, const Bytes& bytes);
std::string TestTempDir();
std::string ReadTextFile(const std::string& path);

// ArchiveExtract wrapped: ok, bytes.
struct Extraction {
  int result;
  Bytes data;
  bool bufferNullOnFailure;
};
Extraction Extract(const std::string& archivePath, const char* member, const char* password = nullptr);
