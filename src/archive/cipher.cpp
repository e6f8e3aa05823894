// The RAR 2.0 cipher: password key schedule, 32-round block transform, key mixing.
#include "cipher.h"

#include <cstring>

#include "crc32.h"

uint32_t CipherKey[4];
uint8_t SubstitutionTable[256];

static const uint32_t InitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

static const uint8_t InitialSubstitution[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84};

static uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static uint32_t Sub32(uint32_t x) {
  return uint32_t(SubstitutionTable[x & 0xFF]) | uint32_t(SubstitutionTable[(x >> 8) & 0xFF]) << 8 |
         uint32_t(SubstitutionTable[(x >> 16) & 0xFF]) << 16 | uint32_t(SubstitutionTable[x >> 24]) << 24;
}

static uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void StoreWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Folds the ciphertext into the key, so equal plaintext blocks encipher differently.
static void MixKeysWithBlock(const uint8_t b[16]) {
  for (int i = 0; i < 16; i += 4)
    for (int w = 0; w < 4; w++) CipherKey[w] ^= CrcTable[b[i + w]];
}

// One Feistel-like round on the four words x, with the key word of round r.
static void Round(uint32_t x[4], int r) {
  uint32_t k = CipherKey[r & 3];
  uint32_t t0 = x[0] ^ Sub32((x[2] + Rol(x[3], 11)) ^ k);
  uint32_t t1 = x[1] ^ Sub32((x[3] ^ Rol(x[2], 17)) + k);
  x[0] = x[2];
  x[1] = x[3];
  x[2] = t0;
  x[3] = t1;
}

// Whitening in, rounds in the given order, whitening out with the halves swapped.
static void TransformBlock(uint8_t block[16], int firstRound, int step) {
  uint32_t x[4];
  for (int w = 0; w < 4; w++) x[w] = LoadWord(block + 4 * w) ^ CipherKey[w];
  for (int n = 0, r = firstRound; n < 32; n++, r += step) Round(x, r);
  static const int outWord[4] = {2, 3, 0, 1};
  for (int w = 0; w < 4; w++) StoreWord(block + 4 * w, x[outWord[w]] ^ CipherKey[w]);
}

void EncipherBlock(uint8_t block[16]) {
  TransformBlock(block, 0, 1);
  MixKeysWithBlock(block);
}

void DecipherBlock(uint8_t block[16]) {
  uint8_t cipherText[16];
  std::memcpy(cipherText, block, 16);
  TransformBlock(block, 31, -1);
  MixKeysWithBlock(cipherText);
}

void PreparePasswordKeys(const char* password) {
  // The password, zero-padded, also serves as the plaintext that seeds the key.
  uint8_t work[257] = {0};
  size_t length = 0;
  if (password) {
    while (length < 255 && password[length]) length++;
    std::memcpy(work, password, length);
  }
  std::memcpy(CipherKey, InitialKey, sizeof CipherKey);
  std::memcpy(SubstitutionTable, InitialSubstitution, sizeof SubstitutionTable);
  // Swap runs of the substitution table chosen by CRC entries of each character pair.
  for (uint32_t j = 0; j < 256; j++) {
    for (size_t i = 0; i < length; i += 2) {
      uint32_t q = CrcTable[(work[i + 1] + j) & 0xFF] & 0xFF;
      uint32_t p = CrcTable[(work[i] - j) & 0xFF] & 0xFF;
      for (uint32_t k = 1; p != q; p = (p + 1) & 0xFF, k++) {
        uint8_t* a = &SubstitutionTable[p];
        uint8_t* b = &SubstitutionTable[(p + i + k) & 0xFF];
        uint8_t t = *a;
        *a = *b;
        *b = t;
      }
    }
  }
  for (size_t i = 0; i < length; i += 16) EncipherBlock(work + i);
}

// SubstitutionTable widened for the bulk decipher: Wide[k][b] is the substituted
// byte b already in byte position k, so Sub32 is four lookups XOR-ed together.
// Rebuilt whenever SubstitutionTable differs from the copy it was built from.
static uint32_t Wide[4][256];
static uint8_t WideSource[256];
static bool WideBuilt = false;

static void UpdateWideTables() {
  if (WideBuilt && std::memcmp(WideSource, SubstitutionTable, sizeof WideSource) == 0) return;
  std::memcpy(WideSource, SubstitutionTable, sizeof WideSource);
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < 4; k++) Wide[k][b] = uint32_t(SubstitutionTable[b]) << (8 * k);
  WideBuilt = true;
}

static inline uint32_t WideSub32(uint32_t x) {
  return Wide[0][x & 0xFF] ^ Wide[1][(x >> 8) & 0xFF] ^ Wide[2][(x >> 16) & 0xFF] ^ Wide[3][x >> 24];
}

// One round on the words x0..x3 of block b with key word k.
#define KV_DECIPHER_ROUND(b, k)                                                \
  do {                                                                         \
    uint32_t t0 = b##0 ^ WideSub32((b##2 + Rol(b##3, 11)) ^ (k));              \
    uint32_t t1 = b##1 ^ WideSub32((b##3 ^ Rol(b##2, 17)) + (k));              \
    b##0 = b##2;                                                               \
    b##1 = b##3;                                                               \
    b##2 = t0;                                                                 \
    b##3 = t1;                                                                 \
  } while (0)

// The key change that a block's ciphertext words make: each byte through the
// CRC table into the key word of its position.
static inline void MixKeyWords(uint32_t k[4], uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  for (int w = 0; w < 4; w++) {
    const int shift = 8 * w;
    k[w] ^= CrcTable[(c0 >> shift) & 0xFF] ^ CrcTable[(c1 >> shift) & 0xFF] ^ CrcTable[(c2 >> shift) & 0xFF] ^
            CrcTable[(c3 >> shift) & 0xFF];
  }
}

static inline void LoadBlock(const uint8_t* p, uint32_t c[4]) {
  for (int w = 0; w < 4; w++) c[w] = LoadWord(p + 4 * w);
}

// After the last round the halves are swapped back and the key is added again.
static inline void StoreBlock(uint8_t* p, uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, const uint32_t k[4]) {
  StoreWord(p, x2 ^ k[0]);
  StoreWord(p + 4, x3 ^ k[1]);
  StoreWord(p + 8, x0 ^ k[2]);
  StoreWord(p + 12, x1 ^ k[3]);
}

// Rounds 31 down to 0 take the key words 3, 2, 1, 0 in turn.
// c holds the block's ciphertext words, already loaded by the caller.
static void DecipherOne(uint8_t* data, const uint32_t c[4], const uint32_t k[4]) {
  uint32_t x0 = c[0] ^ k[0], x1 = c[1] ^ k[1], x2 = c[2] ^ k[2], x3 = c[3] ^ k[3];
  for (int r = 0; r < 8; r++) {
    KV_DECIPHER_ROUND(x, k[3]);
    KV_DECIPHER_ROUND(x, k[2]);
    KV_DECIPHER_ROUND(x, k[1]);
    KV_DECIPHER_ROUND(x, k[0]);
  }
  StoreBlock(data, x0, x1, x2, x3, k);
}

// Two blocks at once: the key of the second follows from the ciphertext of the
// first, known before either is deciphered, so their rounds run side by side.
static void DecipherTwo(uint8_t* data, const uint32_t a[4], const uint32_t b[4], const uint32_t ka[4],
                        const uint32_t kb[4]) {
  uint32_t x0 = a[0] ^ ka[0], x1 = a[1] ^ ka[1], x2 = a[2] ^ ka[2], x3 = a[3] ^ ka[3];
  uint32_t y0 = b[0] ^ kb[0], y1 = b[1] ^ kb[1], y2 = b[2] ^ kb[2], y3 = b[3] ^ kb[3];
  for (int r = 0; r < 8; r++) {
    KV_DECIPHER_ROUND(x, ka[3]);
    KV_DECIPHER_ROUND(y, kb[3]);
    KV_DECIPHER_ROUND(x, ka[2]);
    KV_DECIPHER_ROUND(y, kb[2]);
    KV_DECIPHER_ROUND(x, ka[1]);
    KV_DECIPHER_ROUND(y, kb[1]);
    KV_DECIPHER_ROUND(x, ka[0]);
    KV_DECIPHER_ROUND(y, kb[0]);
  }
  StoreBlock(data, x0, x1, x2, x3, ka);
  StoreBlock(data + 16, y0, y1, y2, y3, kb);
}

void DecipherBlocks(uint8_t* data, uint32_t blocks) {
  if (blocks == 0) return;
  UpdateWideTables();
  uint32_t k[4] = {CipherKey[0], CipherKey[1], CipherKey[2], CipherKey[3]};
  for (; blocks >= 2; blocks -= 2, data += 32) {
    uint32_t a[4], b[4], kb[4] = {k[0], k[1], k[2], k[3]};
    LoadBlock(data, a);
    LoadBlock(data + 16, b);
    MixKeyWords(kb, a[0], a[1], a[2], a[3]);
    DecipherTwo(data, a, b, k, kb);
    for (int w = 0; w < 4; w++) k[w] = kb[w];
    MixKeyWords(k, b[0], b[1], b[2], b[3]);
  }
  if (blocks) {
    uint32_t c[4];
    LoadBlock(data, c);
    DecipherOne(data, c, k);
    MixKeyWords(k, c[0], c[1], c[2], c[3]);
  }
  for (int w = 0; w < 4; w++) CipherKey[w] = k[w];
}
#undef KV_DECIPHER_ROUND
