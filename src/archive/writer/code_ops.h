// Coded symbols of the RAR 2.0 stream, before the Huffman tables exist.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/rar20_tables.h"

// Offsets of each code inside a table set's length array; the multimedia set
// holds one code of AudioTableSize symbols per channel at channel * 257.
constexpr int MainCodeOffset = 0;
constexpr int DistanceCodeOffset = MainTableSize;
constexpr int RepeatCodeOffset = MainTableSize + DistanceTableSize;

// One symbol of a table set followed by its extra bits.
struct CodeOp {
    uint16_t symbol;  // index into the set: offset of its code + symbol value
    uint8_t extraBits;
    uint32_t extra;
};

using SetCounts = std::vector<uint32_t>;  // MaxCodeSetSize counts, laid out like the set

// Estimated bits of coding the counts over [begin, end) of the set: ideal
// code lengths, but never below the one bit a Huffman code needs per symbol.
double EntropyBits(const uint32_t* counts, int begin, int end);
// Entropy of every code of a set: the normal set's three codes or the channels' codes.
double SetEntropyBits(const SetCounts& counts, bool audio, int channels);
// A rough price of sending the set's code lengths.
double SetHeaderEstimate(const SetCounts& counts, bool audio, int channels);
