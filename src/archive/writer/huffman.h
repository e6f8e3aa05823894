// Length-limited Huffman code lengths and their canonical codes.
#pragma once

#include <cstdint>

constexpr int MaxCodeLength = 15;  // the decoder resolves codes of 1 to 15 bits
constexpr int MaxCodeSymbols = 298;

// Fills lengths[0..count) from the symbol counts: 0 for an unused symbol,
// otherwise 1..maxLength. A single used symbol gets length 1.
void BuildCodeLengths(const uint32_t* counts, int count, int maxLength, uint8_t* lengths);

// Canonical codes as the decoder builds them: shorter codes first, and within
// one length the smaller symbol gets the smaller code.
void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

// Bits needed to code the given counts with the given lengths.
uint64_t CodedBits(const uint32_t* counts, const uint8_t* lengths, int count);
