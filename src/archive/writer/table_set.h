// Table sets of the RAR 2.0 stream: code lengths per set and their delta-coded transmission.
#pragma once

#include <cstdint>

#include "archive/writer/bit_writer.h"
#include "archive/writer/code_ops.h"

struct TableSet {
    bool audio = false;
    int channels = 0;
    uint8_t lengths[MaxCodeSetSize] = {};
    uint16_t codes[MaxCodeSetSize] = {};
};

// What the decoder holds as its previous lengths; delta coding against them is
// only used when the new set has the same shape, so entries a smaller set
// never wrote are never relied on.
struct SentLengths {
    bool valid = false;
    bool audio = false;
    int channels = 0;
    uint8_t lengths[MaxCodeSetSize] = {};
};

int TableSetSize(bool audio, int channels);

// Huffman lengths (at most 15 bits) and canonical codes for every code of the set.
void BuildTableSet(const SetCounts& counts, bool audio, int channels, TableSet& set);

// Writes the set as the decoder reads it, choosing absolute or delta lengths,
// whichever is shorter, and records it as sent.
void WriteTableSet(BitWriter& writer, const TableSet& set, SentLengths& sent);
