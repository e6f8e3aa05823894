// Length-limited Huffman code lengths and their canonical codes.
#include "archive/writer/huffman.h"

#include <algorithm>

namespace {

struct HuffNode {
    uint64_t weight;
    int parent;
};

// Plain Huffman over the used symbols; returns the longest length produced.
int BuildUnlimited(const uint32_t* counts, int count, uint8_t* lengths)
{
    int order[MaxCodeSymbols];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        lengths[i] = 0;
        if (counts[i] > 0)
            order[used++] = i;
    }
    if (used == 0)
        return 0;
    if (used == 1) {
        lengths[order[0]] = 1;
        return 1;
    }
    // Ties broken by symbol value so the result never depends on sort internals.
    std::sort(order, order + used, [&](int a, int b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });
    HuffNode nodes[2 * MaxCodeSymbols];
    for (int i = 0; i < used; ++i)
        nodes[i] = {counts[order[i]], -1};
    // Two queues: leaves in weight order, and merged nodes, which are created in
    // weight order too.
    int leaf = 0, merged = used, next = used;
    auto takeSmallest = [&]() {
        if (leaf < used && (merged >= next || nodes[leaf].weight <= nodes[merged].weight))
            return leaf++;
        return merged++;
    };
    while (next < 2 * used - 1) {
        int a = takeSmallest();
        int b = takeSmallest();
        nodes[next] = {nodes[a].weight + nodes[b].weight, -1};
        nodes[a].parent = next;
        nodes[b].parent = next;
        ++next;
    }
    int depth[2 * MaxCodeSymbols];
    depth[next - 1] = 0;
    int longest = 0;
    for (int i = next - 2; i >= 0; --i) {
        depth[i] = depth[nodes[i].parent] + 1;
        if (i < used) {
            lengths[order[i]] = uint8_t(depth[i]);
            longest = std::max(longest, depth[i]);
        }
    }
    return longest;
}

}  // namespace

void BuildCodeLengths(const uint32_t* counts, int count, int maxLength, uint8_t* lengths)
{
    uint32_t scaled[MaxCodeSymbols];
    std::copy(counts, counts + count, scaled);
    // Flattening the counts until the tree fits keeps every used symbol coded
    // and converges quickly: after a few halvings all counts are equal.
    while (BuildUnlimited(scaled, count, lengths) > maxLength) {
        for (int i = 0; i < count; ++i)
            if (scaled[i] > 0)
                scaled[i] = (scaled[i] >> 1) | 1;
    }
}

void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes)
{
    int lengthCount[MaxCodeLength + 1] = {};
    for (int i = 0; i < count; ++i)
        lengthCount[lengths[i]]++;
    lengthCount[0] = 0;
    uint32_t next[MaxCodeLength + 2] = {};
    uint32_t code = 0;
    for (int len = 1; len <= MaxCodeLength; ++len) {
        code = (code + uint32_t(lengthCount[len - 1])) << 1;
        next[len] = code;
    }
    for (int i = 0; i < count; ++i)
        codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
}

uint64_t CodedBits(const uint32_t* counts, const uint8_t* lengths, int count)
{
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits += uint64_t(counts[i]) * lengths[i];
    return bits;
}
