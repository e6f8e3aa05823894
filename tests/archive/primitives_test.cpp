// Tests of the reader's building blocks: CRC-32, cipher, tables, bit input, Huffman, predictor, names.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/audio.h"
#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/rar20_tables.h"
#include "archive/reader.h"
#include "archive_fixture.h"

TEST(Crc32, StandardCheckValues) {
  BuildCrcTable();
  struct Case { const char* text; uint32_t crc; };
  // Published check values of the reflected CRC-32 used by zlib and PNG.
  const Case cases[] = {{"", 0x00000000u}, {"123456789", 0xCBF43926u},
                        {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
  for (const Case& c : cases)
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.crc)
        << c.text;
}

TEST(RarTables, FollowTheirConstructionRule) {
  for (int k = 0; k < 28; k++) {
    EXPECT_EQ(LengthBase[k], Derived.lengthBase[k]) << k;
    EXPECT_EQ(LengthBits[k], Derived.lengthBits[k]) << k;
  }
  for (int k = 0; k < 48; k++) {
    EXPECT_EQ(DistanceBase[k], Derived.distanceBase[k]) << k;
    EXPECT_EQ(DistanceBits[k], Derived.distanceBits[k]) << k;
  }
  // The last distance code reaches exactly the end of the 1 MiB window.
  EXPECT_EQ(DistanceBase[47] + (1u << DistanceBits[47]), WindowSize);
  // Short distances: contiguous ranges from 0 up to 256.
  for (int k = 0; k < 7; k++) EXPECT_EQ(ShortDistanceBase[k] + (1u << ShortDistanceBits[k]), ShortDistanceBase[k + 1]);
  EXPECT_EQ(ShortDistanceBase[7] + (1u << ShortDistanceBits[7]), 256u);
}

// ---- cipher ----------------------------------------------------------------

static void KeyCopy(uint32_t out[4]) { std::memcpy(out, CipherKey, 16); }

TEST(Cipher, DecipherUndoesEncipherAndAdvancesTheKeyAlike) {
  BuildCrcTable();
  for (const char* password : {"a", "secret", "0123456789abcdefXYZ"}) {
    Bytes plain = Pattern(64, 7);
    Bytes data = plain;
    PreparePasswordKeys(password);
    uint32_t start[4], afterEncipher[4], afterDecipher[4];
    KeyCopy(start);
    for (size_t i = 0; i < data.size(); i += 16) EncipherBlock(&data[i]);
    KeyCopy(afterEncipher);
    EXPECT_NE(data, plain);
    EXPECT_NE(std::memcmp(start, afterEncipher, 16), 0) << "the key must move with every block";
    PreparePasswordKeys(password);
    for (size_t i = 0; i < data.size(); i += 16) DecipherBlock(&data[i]);
    KeyCopy(afterDecipher);
    EXPECT_EQ(data, plain) << password;
    EXPECT_EQ(std::memcmp(afterEncipher, afterDecipher, 16), 0) << password;
  }
}

TEST(Cipher, EqualBlocksEncipherDifferently) {
  BuildCrcTable();
  PreparePasswordKeys("pw");
  uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 3};
  EncipherBlock(a);
  EncipherBlock(b);
  EXPECT_NE(std::memcmp(a, b, 16), 0);
}

// The schedule ends by enciphering the zero-padded password block by block with
// the initial key: 16 characters make one block, 17 make two.
TEST(Cipher, PasswordBlocksEncipheredByLength) {
  BuildCrcTable();
  static const uint32_t initial[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};
  for (const char* password : {"0123456789abcdef", "0123456789abcdefg", "abc"}) {
    PreparePasswordKeys(password);
    uint32_t expected[4];
    KeyCopy(expected);
    std::memcpy(CipherKey, initial, 16);  // the derived substitution table stays
    uint8_t work[32] = {0};
    size_t length = std::strlen(password);
    std::memcpy(work, password, length);
    for (size_t i = 0; i < length; i += 16) EncipherBlock(work + i);
    EXPECT_EQ(std::memcmp(CipherKey, expected, 16), 0) << password;
  }
}

TEST(Cipher, SubstitutionStaysAPermutationAndDependsOnThePassword) {
  BuildCrcTable();
  uint8_t first[256];
  PreparePasswordKeys("abcde");  // odd length: the last pair uses the terminating zero
  std::memcpy(first, SubstitutionTable, 256);
  bool seen[256] = {false};
  for (uint8_t v : first) seen[v] = true;
  for (bool s : seen) EXPECT_TRUE(s);
  PreparePasswordKeys("abcdf");
  EXPECT_NE(std::memcmp(first, SubstitutionTable, 256), 0);
}

// ---- bit input and Huffman tables ------------------------------------------

static void LoadInput(const Bytes& bytes, uint32_t position = 0, uint32_t bitOffset = 0) {
  std::memset(Reader.input.buffer, 0, sizeof Reader.input.buffer);
  std::memcpy(Reader.input.buffer + position, bytes.data(), bytes.size());
  Reader.input.position = position;
  Reader.input.bitOffset = bitOffset;
  Reader.input.readTop = uint32_t(position + bytes.size());
}

static uint32_t BitsConsumed(uint32_t startPosition) {
  return (Reader.input.position - startPosition) * 8 + Reader.input.bitOffset;
}

TEST(Huffman, LengthsOneTwoThreeThree) {
  const uint8_t lengths[4] = {1, 2, 3, 3};
  DecodeTable t;
  BuildDecodeTable(lengths, t, 4);
  EXPECT_EQ(t.limits[1], 0x8000u);
  EXPECT_EQ(t.limits[2], 0xC000u);
  for (int l = 3; l < 16; l++) EXPECT_EQ(t.limits[l], 0xFFFFu) << l;
  // Codes 0, 10, 110, 111 for symbols 0..3, decoded back to back.
  BitWriter w;
  const uint32_t codes[] = {0b111, 0b0, 0b110, 0b10, 0b0};
  const int widths[] = {3, 1, 3, 2, 1};
  const uint32_t symbols[] = {3, 0, 2, 1, 0};
  for (int i = 0; i < 5; i++) w.Put(codes[i], widths[i]);
  LoadInput(w.bytes);
  uint32_t consumed = 0;
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(DecodeSymbol(t), symbols[i]) << i;
    consumed += uint32_t(widths[i]);
    EXPECT_EQ(BitsConsumed(0), consumed) << i;
  }
}

TEST(Huffman, AllZeroLengthsTakeFifteenBits) {
  const uint8_t lengths[5] = {0, 0, 0, 0, 0};
  DecodeTable t;
  BuildDecodeTable(lengths, t, 5);
  for (int l = 0; l < 16; l++) EXPECT_EQ(t.limits[l], 0u);
  for (const Bytes& input : {Bytes{0x00, 0x00, 0x00}, Bytes{0xFF, 0xFF, 0xFF}}) {
    LoadInput(input);
    uint32_t s = DecodeSymbol(t);
    EXPECT_LT(s, 5u);
    EXPECT_EQ(BitsConsumed(0), 15u);
  }
}

// For every possible peek, the bits consumed are the smallest length whose limit
// lies above the peeked bits (15 when none does), and the symbol is the one its
// position and offset name, for complete, incomplete and over-full codes alike.
TEST(Huffman, LengthFollowsTheLimitsForEveryPeek) {
  for (uint32_t seed = 0; seed < 8; seed++) {
    Bytes random = Pattern(298, seed + 100);
    uint8_t lengths[298] = {0};
    if (seed == 0) {
      // A complete code with one symbol of every length 1..14 and two of 15.
      for (int i = 0; i < 16; i++) lengths[i * 17] = uint8_t(i < 15 ? i + 1 : 15);
    } else if (seed == 1) {
      // 254 codes of 8 bits, 3 of 9 and 2 of 10: complete.
      for (int i = 0; i < 254; i++) lengths[i] = 8;
      for (int i = 254; i < 257; i++) lengths[i] = 9;
      for (int i = 257; i < 259; i++) lengths[i] = 10;
    } else {
      for (int i = 0; i < 298; i++)
        lengths[i] = uint8_t(seed < 5 ? random[size_t(i)] % 16 : (random[size_t(i)] % 7 == 0) * (1 + random[size_t(i)] % 15));
    }
    DecodeTable t;
    BuildDecodeTable(lengths, t, 298);
    for (uint32_t b = 0; b < 0x10000; b += 2) {
      uint32_t expected = 1;
      while (expected < 15 && b >= t.limits[expected]) expected++;
      uint32_t index = t.positions[expected] + ((b - t.limits[expected - 1]) >> (16 - expected));
      uint32_t symbol = t.symbols[index < t.count ? index : 0];
      LoadInput({uint8_t(b >> 8), uint8_t(b), 0});
      ASSERT_EQ(DecodeSymbol(t), symbol) << "seed " << seed << " bits " << std::hex << b;
      ASSERT_EQ(BitsConsumed(0), expected) << "seed " << seed << " bits " << std::hex << b;
    }
  }
}

TEST(BitInput, PeekAtTheLastAllowedPosition) {
  // Three bytes before the buffer's end, at every bit offset.
  for (uint32_t offset = 0; offset < 8; offset++) {
    LoadInput({0xA5, 0x3C, 0x96}, InputSize - 3, offset);
    uint32_t all = 0xA53C96u;
    EXPECT_EQ(PeekBits16(), (all >> (8 - offset)) & 0xFFFF) << offset;
  }
}

TEST(BitInput, RefillCarriesUnreadBitsOver) {
  BuildCrcTable();
  Bytes next = Pattern(100, 3);
  std::string path = WriteTempFile("refill.bin", next);
  Reader.archive = std::fopen(path.c_str(), "rb");
  Reader.packedLeft = uint32_t(next.size());
  Reader.cryptVersion = 0;
  Bytes tail = Pattern(32, 9);
  std::memcpy(Reader.input.buffer + InputSize - 32, tail.data(), 32);
  Reader.input.position = InputRefillStep + 3;
  Reader.input.bitOffset = 5;
  Reader.input.readTop = InputSize;
  uint32_t before = PeekBits16();
  RefillInput(false);
  EXPECT_EQ(Reader.input.position, InputRefillStep + 3 - (InputSize - 32));
  EXPECT_EQ(Reader.input.bitOffset, 5u);
  EXPECT_EQ(PeekBits16(), before);
  EXPECT_EQ(Reader.input.readTop, 32u + 100u);
  EXPECT_EQ(0, std::memcmp(Reader.input.buffer + 32, next.data(), next.size()));
  // No more data: the carried bytes that were real data stay readable.
  Reader.input.position = InputSize - 10;
  Reader.input.readTop = InputSize - 4;
  std::memcpy(Reader.input.buffer + 8192 - 32, tail.data(), 32);
  RefillInput(false);
  EXPECT_EQ(Reader.input.position, 22u);
  EXPECT_EQ(Reader.input.readTop, 28u);
  std::fclose(Reader.archive);
  Reader.archive = nullptr;
}

// A read of 8192 bytes when only 112 enciphered bytes remain deciphers seven blocks.
TEST(ReadPackedData, EncipheredTailOf112Bytes) {
  BuildCrcTable();
  Bytes plain = Pattern(112, 11), cipher = plain;
  PreparePasswordKeys("tail");
  for (size_t i = 0; i < cipher.size(); i += 16) EncipherBlock(&cipher[i]);
  std::string path = WriteTempFile("tail.bin", cipher);
  Reader.archive = std::fopen(path.c_str(), "rb");
  Reader.packedLeft = 112;
  Reader.cryptVersion = 20;
  PreparePasswordKeys("tail");
  static uint8_t destination[8192];
  std::memset(destination, 0xEE, sizeof destination);
  EXPECT_EQ(ReadPackedData(destination, 8192), 112u);
  EXPECT_EQ(Bytes(destination, destination + 112), plain);
  EXPECT_EQ(destination[112], 0xEE);
  EXPECT_EQ(Reader.packedLeft, 0u);
  EXPECT_EQ(ReadPackedData(destination, 8192), 0u);
  std::fclose(Reader.archive);
  Reader.archive = nullptr;
  Reader.cryptVersion = 0;
}

// ---- member names -----------------------------------------------------------

TEST(MemberNames, SeparatorsAndCase) {
  struct Case { const char* requested; const char* stored; int sign; };
  const Case cases[] = {
      {"DATA\\CHAR.SM", "data/char.sm", 0},
      {"FONT\\HANGUL.FNT", "font/hangul.fnt", 0},
      {"font_hangul.fnt", "font/hangul.fnt", 0},
      {"font/hangul.fnt", "font\\hangul.fnt", 0},
      {"char.sm ", "char.sm", 1},       // no trimming
      {"char.s", "char.sm", -1},
      {"char.*", "char.sm", -1},        // no wildcards
      {"\xE9t\xE9", "\xC9T\xC9", 1},    // bytes above 0x7F keep their case
      {"\x80", "a", 1},                 // unsigned comparison
      {"a", "B", -1},
  };
  for (const Case& c : cases) {
    int r = CompareMemberNames(c.requested, c.stored);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.requested << " vs " << c.stored;
  }
}

// ---- multimedia predictor ----------------------------------------------------

TEST(AudioPredictor, FirstByteIsZeroMinusDelta) {
  struct Case { uint32_t delta; uint8_t byte; };
  for (const Case& c : {Case{0, 0}, Case{1, 255}, Case{0x80, 0x80}, Case{255, 1}}) {
    AudioChannelState s = {};
    int32_t shared = 0;
    EXPECT_EQ(PredictAudioByte(s, shared, c.delta), c.byte) << c.delta;
  }
}

TEST(AudioPredictor, ZeroWeightsRepeatTheLastByte) {
  AudioChannelState s = {};
  int32_t shared = 0;
  uint8_t first = PredictAudioByte(s, shared, 0x30);  // 0 - 0x30
  for (int i = 0; i < 20; i++) ASSERT_EQ(PredictAudioByte(s, shared, 0), first) << i;
}

TEST(AudioPredictor, EqualSumsChangeNoWeightAndRestart) {
  AudioChannelState s = {};
  s.byteCount = 31;
  for (int k = 0; k < 11; k++) s.error[k] = 40;
  int32_t shared = 0;
  PredictAudioByte(s, shared, 0);  // adds 0 to every sum
  for (int j = 0; j < 5; j++) EXPECT_EQ(s.weight[j], 0);
  for (int k = 0; k < 11; k++) EXPECT_EQ(s.error[k], 0);
}

// At the 32nd byte the smallest error sum picks one weight to step, within -17..16.
TEST(AudioPredictor, WeightStepsStayWithinLimits) {
  struct Case { int smallest; int weight; int32_t before, after; };
  const Case cases[] = {{2, 0, 15, 16},  {2, 0, 16, 16},   {1, 0, -16, -17}, {1, 0, -17, -17},
                        {4, 1, 0, 1},    {7, 3, 0, -1},    {10, 4, 16, 16},  {9, 4, -17, -17},
                        {9, 4, 5, 4}};
  for (const Case& c : cases) {
    AudioChannelState s = {};
    s.byteCount = 31;
    s.weight[c.weight] = c.before;
    for (int k = 0; k < 11; k++) s.error[k] = k == c.smallest ? 0 : 100;
    int32_t shared = 0;
    PredictAudioByte(s, shared, 0);  // all deltas zero: the sums only grow by 0
    EXPECT_EQ(s.weight[c.weight], c.after) << "sum " << c.smallest << " from " << c.before;
  }
}

TEST(AudioPredictor, SharedDeltaComesFromThePreviousByte) {
  AudioChannelState a = {}, b = {};
  int32_t shared = 0;
  PredictAudioByte(a, shared, 0x10);  // channel a: 0 -> 0xF0, delta -16
  EXPECT_EQ(shared, -16);
  b.weight[4] = 8;                    // channel b predicts from the shared delta alone
  EXPECT_EQ(PredictAudioByte(b, shared, 0), uint8_t((8 * -16) >> 3));
}
