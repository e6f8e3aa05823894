// Constant tables of the RAR 2.0 compressed format, shared by the decoder and the encoder.
#pragma once
#include <cstdint>

constexpr uint32_t WindowSize = 0x100000;
constexpr uint32_t WindowMask = WindowSize - 1;

constexpr int MainTableSize = 298;       // 256 literals, 256..260 repeats, 261..268 short, 269 switch, 270..297 long
constexpr int DistanceTableSize = 48;
constexpr int RepeatTableSize = 28;      // length codes after symbols 257..260
constexpr int LengthCodeTableSize = 19;  // the code that carries the other codes' lengths
constexpr int AudioTableSize = 257;      // 256 corrections and the table switch
constexpr int CodeSetSize = MainTableSize + DistanceTableSize + RepeatTableSize;  // 374
constexpr int MaxCodeSetSize = 4 * AudioTableSize;                               // 1028

constexpr int MainFirstRepeat = 256;     // repeat the last match
constexpr int MainFirstShort = 261;
constexpr int MainTableSwitch = 269;
constexpr int MainFirstLong = 270;
constexpr int AudioTableSwitch = 256;
constexpr int MaxMatchLength = 260;      // longest copy a single step can make

inline constexpr uint8_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16, 20,
                                           24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

inline constexpr uint32_t DistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t DistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                             15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

inline constexpr uint8_t ShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t ShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
