// Code lengths stay within 15 bits, form complete codes, and decode through the reader's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/reader.h"
#include "archive/writer/bit_writer.h"
#include "archive/writer/huffman.h"

namespace {

struct CountCase {
    const char* label;
    int symbols;
    std::vector<uint32_t> (*counts)(int);
    int longest;  // the longest code the case must reach, 0 when it does not matter
};

std::vector<uint32_t> Fibonacci(int n)
{
    // Fibonacci weights make the deepest possible Huffman tree: n - 1 levels.
    std::vector<uint32_t> c(n);
    c[0] = c[1] = 1;
    for (int i = 2; i < n; ++i)
        c[i] = c[i - 1] + c[i - 2];
    return c;
}
std::vector<uint32_t> Uniform(int n) { return std::vector<uint32_t>(n, 7); }
std::vector<uint32_t> Single(int n)
{
    std::vector<uint32_t> c(n, 0);
    c[n - 1] = 5;
    return c;
}
std::vector<uint32_t> Sparse(int n)
{
    std::vector<uint32_t> c(n, 0);
    for (int i = 0; i < n; i += 37)
        c[i] = 1u << (i % 20);
    return c;
}

const CountCase Cases[] = {
    {"fibonacci 30", 30, Fibonacci, 15}, {"fibonacci 19", 19, Fibonacci, 0}, {"uniform 298", 298, Uniform, 9},
    {"single 19", 19, Single, 1},        {"sparse 257", 257, Sparse, 0},     {"sparse 298", 298, Sparse, 0},
};

TEST(WriterHuffman, LengthsAreLimitedAndComplete)
{
    for (const CountCase& c : Cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint32_t> counts = c.counts(c.symbols);
        std::vector<uint8_t> lengths(c.symbols);
        BuildCodeLengths(counts.data(), c.symbols, MaxCodeLength, lengths.data());
        int used = 0;
        uint64_t kraft = 0;  // in units of 2^-15
        for (int i = 0; i < c.symbols; ++i) {
            EXPECT_EQ(counts[i] > 0, lengths[i] > 0) << "symbol " << i;
            EXPECT_LE(lengths[i], 15) << "symbol " << i;
            if (lengths[i]) {
                ++used;
                kraft += uint64_t(1) << (15 - lengths[i]);
            }
        }
        if (c.longest) {
            EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), c.longest);
        }
        // A lone symbol has a one-bit code; any other used set fills the code space exactly.
        EXPECT_EQ(kraft, used == 1 ? (1u << 14) : (1u << 15));
    }
}

TEST(WriterHuffman, CanonicalCodesDecodeThroughTheReadersTables)
{
    for (const CountCase& c : Cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint32_t> counts = c.counts(c.symbols);
        std::vector<uint8_t> lengths(c.symbols);
        std::vector<uint16_t> codes(c.symbols);
        BuildCodeLengths(counts.data(), c.symbols, MaxCodeLength, lengths.data());
        AssignCanonicalCodes(lengths.data(), c.symbols, codes.data());
        // Every used symbol forward, then backward, so each code meets neighbours of all lengths.
        std::vector<int> sequence;
        for (int i = 0; i < c.symbols; ++i)
            if (lengths[i])
                sequence.push_back(i);
        for (int i = int(sequence.size()) - 1; i >= 0; --i)
            sequence.push_back(sequence[i]);
        std::vector<uint8_t> bytes;
        BitWriter w;
        StartBits(w, bytes);
        for (int s : sequence)
            PutBits(w, codes[s], lengths[s]);
        uint64_t bits = BitCount(w);
        FlushBits(w);
        ASSERT_LE(bytes.size(), InputSize);

        std::memset(Reader.input.buffer, 0, sizeof(Reader.input.buffer));
        std::memcpy(Reader.input.buffer, bytes.data(), bytes.size());
        Reader.input.position = 0;
        Reader.input.bitOffset = 0;
        Reader.input.readTop = uint32_t(bytes.size());
        DecodeTable table;
        BuildDecodeTable(lengths.data(), table, uint32_t(c.symbols));
        for (size_t i = 0; i < sequence.size(); ++i)
            ASSERT_EQ(DecodeSymbol(table), uint32_t(sequence[i])) << "at " << i;
        EXPECT_EQ(Reader.input.position * 8ull + Reader.input.bitOffset, bits);
    }
}

TEST(WriterBits, MostSignificantBitFirstAndZeroPadded)
{
    std::vector<uint8_t> bytes;
    BitWriter w;
    StartBits(w, bytes);
    PutBits(w, 0x5, 3);     // 101
    PutBits(w, 0x1F, 5);    // 11111 -> first byte 1011 1111
    PutBits(w, 0xFFFF1, 1);  // only the low bit counts
    FlushBits(w);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xBF, 0x80}));
}

}  // namespace
