// Test-only archive builder: bit writer, uniform-code stream writer, block and member writer.
#include "archive_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive.h"
#include "archive/cipher.h"
#include "archive/crc32.h"

// Appends the low `bits` bits of value, high bit first, opening a zero byte at each byte boundary
// so the tail is zero-padded; Put(5, 4) on an empty writer gives one byte 0x50 with bitCount 4.
void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; i--) {
    if (bitCount % 8 == 0) bytes.push_back(0);
    if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bitCount % 8));
    bitCount++;
  }
}

// Each base is the previous base plus the previous range; lengths 8..11 take 1 extra bit, so
// lengthBase runs 0..7, 8, 10, 12, 14, 16, and distances 4..5 take 1 bit, giving bases 0, 1, 2, 3,
// 4, 6, 8.
DerivedTables::DerivedTables() {
  // Lengths: eight single codes, then groups of four codes with 1..5 extra bits.
  uint32_t base = 0;
  for (int k = 0; k < 28; k++) {
    lengthBits[k] = k < 8 ? 0 : uint32_t(k - 4) / 4;
    lengthBase[k] = base;
    base += 1u << lengthBits[k];
  }
  // Distances: four single codes, then pairs with 1..16 extra bits, then 16 bits to the window's end.
  base = 0;
  for (int k = 0; k < 48; k++) {
    distanceBits[k] = k < 4 ? 0 : k < 36 ? uint32_t(k - 2) / 2 : 16;
    distanceBase[k] = base;
    base += 1u << distanceBits[k];
  }
}
const DerivedTables Derived;

// Adds 0, 1 or 2: one from distance 0x2000, another from 0x40000; RepeatBonus adds a third from
// 257.
uint32_t LongBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
uint32_t RepeatBonus(uint32_t distance) { return LongBonus(distance) + (distance >= 257); }

// Byte by byte, so a distance below the length re-reads bytes just written: 'A' copied with length
// 10 and distance 1 gives eleven 'A's. Distance must be 1..out.size().
void ApplyCopy(Bytes& out, uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
}

// Each length goes out as the length-code symbol (length - previous) & 15, so 10 after 9 writes 1
// and 6 after 9 writes 13.
void StreamWriter::CodeLengths(const std::vector<int>& lengths, const std::vector<int>& previous) {
  // The length code itself: 19 symbols of 5 bits each, so symbol n is n in 5 bits.
  for (int i = 0; i < 19; i++) bits.Put(5, 4);
  for (size_t i = 0; i < lengths.size(); i++) bits.Put(uint32_t((lengths[i] - previous[i]) & 15), 5);
}

// 298 + 48 + 28 = 374 entries, the size Tables expects of previous.
std::vector<int> StreamWriter::SetLengths() const {
  std::vector<int> lengths(298, mainBits);
  lengths.insert(lengths.end(), 48, distanceBits);
  lengths.insert(lengths.end(), 28, repeatBits);
  return lengths;
}

// Without keep the deltas are taken against zeros, which writes every length absolutely.
void StreamWriter::Tables(bool keep, const std::vector<int>& previous) {
  bits.Put(keep ? 1 : 0, 2);  // not multimedia; keep bit
  CodeLengths(SetLengths(), keep ? previous : std::vector<int>(374, 0));
}

// Mode bit 1 then the keep bit, then 1..4 channels as count - 1, with 257 lengths per channel.
void StreamWriter::AudioTables(int channels, bool keep) {
  bits.Put(keep ? 3 : 2, 2);
  bits.Put(uint32_t(channels - 1), 2);
  std::vector<int> lengths(size_t(channels) * 257, audioBits), previous(lengths.size(), keep ? audioBits : 0);
  CodeLengths(lengths, previous);
}

// The code k whose range holds value, with its extra bits.
static void WriteCoded(BitWriter& bits, int symbolBits, uint32_t firstSymbol, const uint32_t* base,
                       const uint32_t* extra, int codes, uint32_t value) {
  // Scans down to the last code whose base is at most value; base[0] is 0, so one always matches.
  // Long with length 20 codes 17 as symbol 282 (base 16) plus 1 in 2 bits.
  int k = codes - 1;
  while (base[k] > value) k--;
  bits.Put(firstSymbol + uint32_t(k), symbolBits);
  if (extra[k]) bits.Put(value - base[k], int(extra[k]));
}

// Needs length of at least 3 plus the bonus, or the unsigned subtraction wraps.
void StreamWriter::Long(uint32_t length, uint32_t distance) {
  WriteCoded(bits, mainBits, 270, Derived.lengthBase, Derived.lengthBits, 28, length - 3 - LongBonus(distance));
  WriteCoded(bits, distanceBits, 0, Derived.distanceBase, Derived.distanceBits, 48, distance - 1);
}

// Back 1..4 gives symbols 257..260; the bonus comes from distanceForBonus, not from the ring.
void StreamWriter::Repeat(int back, uint32_t length, uint32_t distanceForBonus) {
  Symbol(256 + uint32_t(back));
  WriteCoded(bits, repeatBits, 0, Derived.lengthBase, Derived.lengthBits, 28,
             length - 2 - RepeatBonus(distanceForBonus));
}

// Code 0..7 gives symbol 261..268; extra must fit its shortBits width.
void StreamWriter::Short(int code, uint32_t extra) {
  static const int shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
  Symbol(261 + uint32_t(code));
  bits.Put(extra, shortBits[code]);
}

// Little-endian, low byte first.
static void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
static void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

uint32_t Crc32Of(const Bytes& data) {
  BuildCrcTable();
  return ~UpdateCrc32(0xFFFFFFFFu, data.data(), data.size());
}

// Header CRC: low 16 bits of the CRC-32 of the header from its type byte on.
static void SealHeader(Bytes& header) {
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, header.data() + 2, header.size() - 2);
  header[0] = uint8_t(crc);
  header[1] = uint8_t(crc >> 8);
}

// The main header is 13 bytes before mainExtra: CRC, type, flags, size, then six zero bytes; a
// given marker must hold at least 7 bytes.
ArchiveBuilder::ArchiveBuilder(uint16_t mainFlags, const char* marker, int mainExtra) {
  BuildCrcTable();
  static const uint8_t rar[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  if (marker) bytes.assign(marker, marker + 7);
  else bytes.assign(rar, rar + 7);
  Bytes main = {0, 0, 0x73};
  Put16(main, mainFlags);
  Put16(main, uint32_t(13 + mainExtra));
  Put16(main, 0);
  Put32(main, 0);
  main.resize(main.size() + size_t(mainExtra), 0xAB);
  SealHeader(main);
  bytes.insert(bytes.end(), main.begin(), main.end());
}

// Enciphering zero-pads to whole 16-byte blocks (20 bytes become 32), and the header's packed size
// counts the padding.
ArchiveBuilder& ArchiveBuilder::Member(const MemberSpec& m) {
  Bytes packed = m.packed.empty() && m.method == 0x30 ? m.data : m.packed;
  if (m.password) {
    packed.resize((packed.size() + 15) / 16 * 16, 0);
    PreparePasswordKeys(m.password);
    for (size_t i = 0; i < packed.size(); i += 16) EncipherBlock(&packed[i]);
  }
  uint32_t nameSize = m.nameSizeOverride >= 0 ? uint32_t(m.nameSizeOverride) : uint32_t(m.name.size());
  Bytes h = {0, 0, 0x74};
  Put16(h, m.flags | 0x8000u | (m.password ? 0x04u : 0u));
  // 32 fixed bytes from the CRC through the attributes; nameSizeOverride changes only the
  // name-size field, never this size or the bytes written.
  Put16(h, uint32_t(32 + m.name.size() + m.extraHeader.size()));
  Put32(h, uint32_t(packed.size()));
  Put32(h, m.unpackSizeOverride >= 0 ? uint32_t(m.unpackSizeOverride) : uint32_t(m.data.size()));
  h.push_back(2);  // host system
  Put32(h, Crc32Of(m.data));
  Put32(h, 0x5A8C0000u);  // file time
  h.push_back(m.version);
  h.push_back(m.method);
  Put16(h, nameSize);
  Put32(h, 0x20);  // attributes
  h.insert(h.end(), m.name.begin(), m.name.end());
  h.insert(h.end(), m.extraHeader.begin(), m.extraHeader.end());
  SealHeader(h);
  // Flipped after sealing, so the stored CRC is wrong while everything else stays consistent.
  if (m.breakHeaderCrc) h[0] ^= 0x5A;
  bytes.insert(bytes.end(), h.begin(), h.end());
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return *this;
}

// The size field covers only the header; added bytes follow it uncounted.
ArchiveBuilder& ArchiveBuilder::Block(uint8_t type, uint16_t flags, const Bytes& headerRest, const Bytes& added) {
  Bytes h = {0, 0, type};
  Put16(h, flags);
  Put16(h, uint32_t(7 + headerRest.size()));
  h.insert(h.end(), headerRest.begin(), headerRest.end());
  SealHeader(h);
  bytes.insert(bytes.end(), h.begin(), h.end());
  bytes.insert(bytes.end(), added.begin(), added.end());
  return *this;
}

ArchiveBuilder& ArchiveBuilder::End() { return Block(0x7B, 0x4000, {}); }

// A deterministic generator: the same size and seed always give the same bytes, each taken from
// bits 16..23 of the state.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = uint8_t(x >> 16);
  }
  return b;
}

// Created once per process by the static initializer; if mkdtemp fails the path falls back to
// /tmp.
std::string TestTempDir() {
  static std::string dir = [] {
    char templ[] = "/tmp/kv-archive-test-XXXXXX";
    const char* made = mkdtemp(templ);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

std::string WriteTempFile(const std::string& name, const Bytes& bytes) {
  std::string path = TestTempDir() + "/" + name;
  // The temporary stream truncates any older file and closes at the end of this statement, so the
  // file is complete on return.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// buffer and size start as junk so a failed call that leaves them untouched is caught:
// bufferNullOnFailure holds on success, or when both came back null and 0.
Extraction Extract(const std::string& archivePath, const char* member, const char* password) {
  uint8_t* buffer = reinterpret_cast<uint8_t*>(1);  // must be overwritten either way
  uint32_t size = 12345;
  Extraction e;
  e.result = ArchiveExtract(&buffer, &size, member, archivePath.c_str(), password);
  e.bufferNullOnFailure = e.result || (buffer == nullptr && size == 0);
  if (e.result && buffer) e.data.assign(buffer, buffer + size);
  // On success the caller owns the buffer and releases it with free.
  if (e.result) std::free(buffer);
  return e;
}

// Every test's log goes to the test's own temporary folder.
namespace {
// Runs once around the whole test run: SetUp before the first test, TearDown deleting the folder
// after the last.
struct LogInTempDir : ::testing::Environment {
  void SetUp() override {
    setenv("TMPDIR", TestTempDir().c_str(), 1);
    ArchiveLogRearm();
  }
  void TearDown() override { std::filesystem::remove_all(TestTempDir()); }
};
// Registered during static initialization so it is in place before the tests run; the test
// framework takes ownership.
const auto* const RegisteredEnvironment = ::testing::AddGlobalTestEnvironment(new LogInTempDir);
}  // namespace
