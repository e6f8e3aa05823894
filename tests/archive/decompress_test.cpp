// Tests of compressed members: matches, repeats, table sets, multimedia mode, solid streams, bounds.
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/audio.h"
#include "archive/rar20_tables.h"
#include "archive_fixture.h"

namespace {

// Enciphered with password when given; extracted with tryPassword, or password.
Extraction ExtractCompressed(const Bytes& expected, const Bytes& stream, const char* password = nullptr,
                             const char* tryPassword = nullptr) {
  MemberSpec m = Compressed("packed.bin", expected, stream);
  m.password = password;
  std::string path = WriteTempFile("compressed.rar", ArchiveBuilder().Member(m).End().bytes);
  return Extract(path, "packed.bin", tryPassword ? tryPassword : password);
}

void Literals(StreamWriter& w, Bytes& out, const Bytes& bytes) {
  for (uint8_t b : bytes) w.Literal(b);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// 'x' then copies of distance 1 until the output holds at least size bytes.
void FarHistory(StreamWriter& w, Bytes& out, size_t size) {
  Literals(w, out, {'x'});
  while (out.size() < size) {
    w.Long(258, 1);
    ApplyCopy(out, 258, 1);
  }
}

size_t LogCount(const std::string& what);

}  // namespace

TEST(Decompress, LiteralThenOverlappingMatch) {
  StreamWriter w;
  w.Tables();
  w.Literal('A');
  w.Long(10, 1);
  Extraction e = ExtractCompressed(Bytes(11, 'A'), w.Finish());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, Bytes(11, 'A'));
}

// Copies eight bytes at a time, byte by byte and across the window's end all give
// what the byte-wise model gives: lengths and distances around 8, a source at the
// window's first byte, and a destination, then a source, that wrap.
TEST(Decompress, MatchCopyBoundaries) {
  struct Case { uint32_t before, length, distance; };
  const Case cases[] = {{20, 8, 8},     {20, 9, 8},      {20, 20, 8},     {20, 16, 9},
                        {20, 8, 7},     {20, 20, 5},     {20, 7, 8},      {40, 17, 16},
                        {16, 8, 16},    {300, 258, 8},   {300, 258, 299}, {300, 30, 1},
                        {300, 258, 300}, {WindowSize - 4, 20, 9}, {WindowSize - 4, 20, 30}};
  for (const Case& c : cases) {
    StreamWriter w;
    Bytes out;
    w.Tables();
    if (c.before > 1000) FarHistory(w, out, c.before - 600);
    Literals(w, out, Pattern(c.before - out.size(), c.length));
    w.Long(c.length, c.distance);
    ApplyCopy(out, c.length, c.distance);
    // A second match from where the first ended (at most as far back as the output
    // reaches): past the window's end, its source wraps.
    w.Long(c.length, c.distance + 8);
    ApplyCopy(out, c.length, c.distance + 8);
    Literals(w, out, {'e', 'n', 'd'});
    Extraction e = ExtractCompressed(out, w.Finish());
    EXPECT_EQ(e.result, 1) << c.before << " " << c.length << " " << c.distance;
    EXPECT_EQ(e.data, out) << c.before << " " << c.length << " " << c.distance;
  }
}

// Symbol 256 repeats the last match and puts its distance into the ring again,
// so a following "third most recent" reaches the first match's distance.
TEST(Decompress, LastMatchAndRecentDistances) {
  StreamWriter w;
  Bytes out;
  w.Tables();
  Literals(w, out, Pattern(120, 30));
  w.Long(5, 100);
  ApplyCopy(out, 5, 100);
  w.Long(3, 50);
  ApplyCopy(out, 3, 50);
  w.Symbol(256);
  ApplyCopy(out, 3, 50);
  w.Repeat(3, 7, 100);  // ring: 100, 50, 50
  ApplyCopy(out, 7, 100);
  w.Repeat(1, 4, 100);  // the repeat itself went into the ring
  ApplyCopy(out, 4, 100);
  Literals(w, out, {'e', 'n', 'd'});
  Extraction e = ExtractCompressed(out, w.Finish());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, out);
}

// Far distances lengthen a coded length; a wrong bonus shifts the output's size.
TEST(Decompress, LengthBonusBoundaries) {
  struct Case { bool repeat; uint32_t distance; };
  const Case cases[] = {{true, 256},     {true, 257},      {true, 0x1FFF}, {true, 0x2000}, {true, 0x3FFFF},
                        {true, 0x40000}, {false, 0x1FFF},  {false, 0x2000}, {false, 0x40000}, {false, 0xFFFFF}};
  for (const Case& c : cases) {
    StreamWriter w;
    Bytes out;
    w.Tables();
    FarHistory(w, out, c.distance + 10);
    Literals(w, out, Pattern(40, c.distance));
    w.Long(6, c.distance);
    ApplyCopy(out, 6, c.distance);
    if (c.repeat) {
      w.Repeat(1, 9, c.distance);
      ApplyCopy(out, 9, c.distance);
    }
    Literals(w, out, {'z', 'y'});
    Extraction e = ExtractCompressed(out, w.Finish());
    EXPECT_EQ(e.result, 1) << std::hex << c.distance << " repeat " << c.repeat;
    EXPECT_EQ(e.data.size(), out.size());
  }
}

TEST(Decompress, ShortMatches) {
  static const uint32_t base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  static const uint32_t bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
  for (int code = 0; code < 8; code++) {
    for (uint32_t extra : {0u, (1u << bits[code]) - 1}) {
      StreamWriter w;
      Bytes out;
      w.Tables();
      Literals(w, out, Pattern(300, uint32_t(code)));
      w.Short(code, extra);
      ApplyCopy(out, 2, base[code] + 1 + extra);
      w.Symbol(256);  // a short match is the last match too
      ApplyCopy(out, 2, base[code] + 1 + extra);
      Extraction e = ExtractCompressed(out, w.Finish());
      EXPECT_EQ(e.result, 1) << code << " " << extra;
      EXPECT_EQ(e.data, out);
    }
  }
}

// A new table set mid-member, as deltas to the last set (bit 14) or absolute.
TEST(Decompress, TableSwitchWithAndWithoutKeep) {
  for (bool keep : {true, false}) {
    StreamWriter w;
    Bytes out;
    w.Tables();
    std::vector<int> previous = w.SetLengths();
    Literals(w, out, Pattern(50, 40));
    w.Symbol(269);
    w.mainBits = 10;
    w.distanceBits = 7;
    w.Tables(keep, previous);
    Literals(w, out, Pattern(50, 41));
    w.Long(30, 77);
    ApplyCopy(out, 30, 77);
    Extraction e = ExtractCompressed(out, w.Finish());
    EXPECT_EQ(e.result, 1) << keep;
    EXPECT_EQ(e.data, out) << keep;
  }
}

// Repeat and zero-run codes in a table set, including a repeat as the very first
// code (it repeats 0) and a zero run that would pass the set's end.
TEST(Decompress, CodeLengthRuns) {
  StreamWriter w;
  w.bits.Put(0, 2);
  for (int i = 0; i < 19; i++) w.bits.Put(5, 4);   // length code: symbol n is n in 5 bits
  w.bits.Put(16, 5), w.bits.Put(0, 2);             // lengths 0..2: repeat of nothing, 0
  w.bits.Put(17, 5), w.bits.Put(0, 3);             // lengths 3..5: zeros
  w.bits.Put(15, 5);                               // length 6: 15
  for (int i = 0; i < 41; i++) w.bits.Put(16, 5), w.bits.Put(3, 2);  // 246 more
  w.bits.Put(16, 5), w.bits.Put(0, 2);             // 3 more: symbols 6..255 have 15 bits
  w.bits.Put(18, 5), w.bits.Put(127, 7);           // 138 zeros, stopped at the set's end
  // Symbols 6..255 have 15-bit codes, symbol s is s - 6; any non-zero length for
  // symbols 0..2 would come first and shift them all.
  Bytes text = {'r', 'u', 'n', 's', 0xFF, 6};
  for (uint8_t b : text) w.bits.Put(b - 6u, 15);
  Extraction e = ExtractCompressed(text, w.Finish());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, text);
}

// Multimedia sets: channels cycle, the current channel survives a new set while it
// stays below the channel count, and a later LZ set takes over.
TEST(Decompress, MultimediaChannels) {
  StreamWriter w;
  Bytes out;
  AudioChannelState channels[4] = {};
  int32_t shared = 0;
  auto emit = [&](int channel, uint32_t delta) {
    w.Audio(delta);
    out.push_back(PredictAudioByte(channels[channel], shared, delta));
  };
  w.AudioTables(3);
  const int firstChannels[] = {0, 1, 2, 0, 1};
  for (int i = 0; i < 5; i++) emit(firstChannels[i], uint32_t(i * 37 + 5) & 0xFF);
  w.Audio(256);
  w.AudioTables(3, true);
  for (int c : {2, 0, 1}) emit(c, uint32_t(c * 11 + 200));
  w.Audio(256);
  w.AudioTables(2);  // current channel 2 is beyond two channels: back to 0
  for (int c : {0, 1, 0}) emit(c, uint32_t(c + 3));
  for (int i = 0; i < 70; i++) emit(1 - (i & 1), uint32_t(i % 5));  // adapts the weights on the way
  w.Audio(256);
  w.Tables();
  Literals(w, out, {'L', 'Z'});
  Extraction e = ExtractCompressed(out, w.Finish());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, out);
}

// Long interleaved runs for each channel count: a new set arrives in the middle
// of a frame, so decoding resumes at a channel other than the first, and the
// weights adapt many times on the way.
TEST(Decompress, MultimediaLongRunsPerChannelCount) {
  for (int count : {2, 3, 4}) {
    StreamWriter w;
    Bytes out;
    AudioChannelState channels[4] = {};
    int32_t shared = 0;
    int channel = 0;
    auto emit = [&](uint32_t delta) {
      w.Audio(delta);
      out.push_back(PredictAudioByte(channels[channel], shared, delta));
      channel = channel + 1 == count ? 0 : channel + 1;
    };
    w.AudioTables(count);
    for (uint32_t i = 0; i < 3001; i++) emit((i * 7919u >> 3 ^ i) % 23 * 11 & 0xFF);
    w.Audio(256);
    w.AudioTables(count, true);
    for (uint32_t i = 0; i < 2999; i++) emit((i * 104729u >> 5) % 251);
    Extraction e = ExtractCompressed(out, w.Finish());
    EXPECT_EQ(e.result, 1) << count << " channels";
    EXPECT_EQ(e.data, out) << count << " channels";
  }
}

// Entries beyond a smaller set's size count as 0 when a larger set keeps lengths.
TEST(Decompress, LargerSetAfterSmallerKeepsZeroBeyond) {
  StreamWriter w;
  Bytes out;
  AudioChannelState channel = {};
  int32_t shared = 0;
  w.Tables();  // a full set first, so the entries beyond 257 have held lengths
  Literals(w, out, {'<'});
  w.Symbol(269);
  w.AudioTables(1);
  w.Audio(9);
  out.push_back(PredictAudioByte(channel, shared, 9));
  w.Audio(256);
  std::vector<int> previous(374, 0);
  for (int i = 0; i < 257; i++) previous[size_t(i)] = w.audioBits;
  w.Tables(true, previous);
  Literals(w, out, Pattern(20, 50));
  w.Long(8, 3);
  ApplyCopy(out, 8, 3);
  Extraction e = ExtractCompressed(out, w.Finish());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, out);
}

// Three members in one stream: later ones reach into earlier ones' bytes, and the
// second sends the third's tables after its last byte.
TEST(Decompress, SolidArchiveOfThreeMembers) {
  StreamWriter w;
  Bytes all;
  w.Tables();
  Literals(w, all, Pattern(300, 60));
  w.Long(40, 123);
  ApplyCopy(all, 40, 123);
  Bytes first(w.Finish()), firstData(all);

  StreamWriter w2;
  size_t start2 = all.size();
  Literals(w2, all, Pattern(30, 61));
  w2.Long(25, 310);  // back into the first member
  ApplyCopy(all, 25, 310);
  w2.Symbol(269);    // trailing table switch
  std::vector<int> previous = w2.SetLengths();
  w2.mainBits = 11;
  w2.Tables(true, previous);
  Bytes second = w2.Finish(), secondData(all.begin() + long(start2), all.end());

  StreamWriter w3;
  w3.mainBits = 11;
  size_t start3 = all.size();
  Literals(w3, all, Pattern(10, 62));
  w3.Long(60, 350);
  ApplyCopy(all, 60, 350);
  w3.Symbol(256);
  ApplyCopy(all, 60, 350);
  Bytes third = w3.Finish(), thirdData(all.begin() + long(start3), all.end());

  Bytes archive = ArchiveBuilder(0x08)
                      .Member(Compressed("one", firstData, first))
                      .Member(Compressed("two", secondData, second, 0x10))
                      .Member(Compressed("three", thirdData, third, 0x10))
                      .End()
                      .bytes;
  std::string path = WriteTempFile("solid.rar", archive);
  struct Case { const char* name; const Bytes* data; };
  for (const Case& c : {Case{"three", &thirdData}, Case{"one", &firstData}, Case{"two", &secondData}}) {
    Extraction e = Extract(path, c.name);
    EXPECT_EQ(e.result, 1) << c.name;
    EXPECT_EQ(e.data, *c.data) << c.name;
  }
}

// Several MiB: many input refills, window wraps and flushes in runs; also enciphered.
TEST(Decompress, LargeMemberRoundTrip) {
  StreamWriter w;
  Bytes out;
  w.Tables();
  const uint32_t distances[] = {1, 3, 777, 40000, 300000, 1000000};
  uint32_t step = 0;
  while (out.size() < (3u << 20)) {
    Literals(w, out, Pattern(1 + step % 23, step));
    uint32_t distance = distances[step % 6];
    if (distance <= out.size()) {
      uint32_t length = 5 + step * 7 % 250;  // at least 3 plus the far-distance bonus
      w.Long(length, distance);
      ApplyCopy(out, length, distance);
    }
    step++;
  }
  Bytes stream = w.Finish();
  ASSERT_GT(stream.size(), 100000u);
  for (const char* password : {(const char*)nullptr, "rolling key"}) {
    Extraction e = ExtractCompressed(out, stream, password);
    EXPECT_EQ(e.result, 1);
    EXPECT_TRUE(e.data == out);
  }
  EXPECT_EQ(ExtractCompressed(out, stream, "rolling key", "wrong key").result, 0);
}

TEST(Decompress, BadStreamsFailCleanly) {
  struct Case { const char* what; uint32_t declared; const char* log; };
  const Case cases[] = {{"match past the declared end", 5, "Fatal! Buffer overrun during decompression!"},
                        {"stream ends before the member", 100000, "packed data ended before the member did"},
                        {"huge declared size", 0xFFFFFFF0u, "declared size can't be produced"}};
  for (const Case& c : cases) {
    StreamWriter w;
    w.Tables();
    Bytes out;
    Literals(w, out, {'a', 'b', 'c'});
    w.Long(10, 1);
    ApplyCopy(out, 10, 1);
    MemberSpec m = Compressed("bad", out, w.Finish());
    m.unpackSizeOverride = c.declared;
    std::string path = WriteTempFile("bad.rar", ArchiveBuilder().Member(m).End().bytes);
    size_t before = LogCount(c.log);
    Extraction e = Extract(path, "bad");
    EXPECT_EQ(e.result, 0) << c.what;
    EXPECT_TRUE(e.bufferNullOnFailure) << c.what;
    EXPECT_EQ(LogCount(c.log), before + 1) << c.what;
  }
}

// Arbitrary bytes as a compressed stream end in a clean failure, never a crash.
TEST(Decompress, GarbageStreamsEndCleanly) {
  for (uint32_t seed = 0; seed < 40; seed++) {
    Bytes garbage = Pattern(64 + seed * 97, seed);
    Extraction e = ExtractCompressed(Pattern(5000, seed), garbage);
    EXPECT_EQ(e.result, 0) << seed;
    EXPECT_TRUE(e.bufferNullOnFailure);
  }
}

namespace {
size_t LogCount(const std::string& what) {
  std::string log = ReadTextFile(ArchiveLogPath());
  size_t n = 0;
  for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) n++;
  return n;
}
}  // namespace

// Stored members inside a solid archive contribute nothing to the stream; the
// first compressed member of an extraction starts a fresh stream even when it is
// flagged as continuing one (nothing before it was decoded).
TEST(Decompress, StoredMembersInASolidStream) {
  StreamWriter w1;
  Bytes one;
  w1.Tables();
  Literals(w1, one, Pattern(90, 70));
  StreamWriter w2;
  Bytes all = one;
  Literals(w2, all, {'q'});
  w2.Long(50, 91);  // reaches back into the first compressed member
  ApplyCopy(all, 50, 91);
  Bytes two(all.begin() + long(one.size()), all.end());
  MemberSpec stored;
  stored.name = "dir/readme.txt";
  stored.data = Pattern(33, 71);
  struct Case { const char* what; Bytes archive; const char* member; const Bytes* expected; };
  const Case cases[] = {
      {"stored between two compressed members",
       ArchiveBuilder(0x08)
           .Member(Compressed("one", one, w1.Finish()))
           .Member(stored)
           .Member(Compressed("two", two, w2.Finish(), 0x10))
           .End()
           .bytes,
       "two", &two},
      {"first compressed member flagged as continuing",
       ArchiveBuilder(0x08).Member(stored).Member(Compressed("one", one, w1.Finish(), 0x10)).End().bytes, "one",
       &one},
  };
  for (const Case& c : cases) {
    Extraction e = Extract(WriteTempFile("solid-stored.rar", c.archive), c.member);
    EXPECT_EQ(e.result, 1) << c.what;
    EXPECT_EQ(e.data, *c.expected) << c.what;
  }
}
