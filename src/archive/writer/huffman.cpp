// Length-limited Huffman code lengths and their canonical codes.
#include "archive/writer/huffman.h"

#include <algorithm>

namespace {

struct HuffNode {
    uint64_t weight;
    int parent;
};

constexpr int MaxTreeDepth = 2 * MaxCodeSymbols;

// Plain Huffman over the used symbols: order receives them by rising count,
// depthCount the number of leaves at each depth. Returns the used count.
int BuildTree(const uint32_t* counts, int count, int* order, int* depthCount)
{
    int used = 0;
    for (int i = 0; i < count; ++i)
        if (counts[i] > 0)
            order[used++] = i;
    if (used < 2)
        return used;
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
    for (int i = next - 2; i >= 0; --i) {
        depth[i] = depth[nodes[i].parent] + 1;
        if (i < used)
            depthCount[depth[i]]++;
    }
    return used;
}

// Folds every leaf deeper than maxLength up to maxLength, then restores a
// complete code by moving one shorter leaf down a level per excess slot.
void LimitDepths(int* depthCount, int maxLength)
{
    for (int d = maxLength + 1; d <= MaxTreeDepth; ++d) {
        depthCount[maxLength] += depthCount[d];
        depthCount[d] = 0;
    }
    uint32_t total = 0;
    for (int d = 1; d <= maxLength; ++d)
        total += uint32_t(depthCount[d]) << (maxLength - d);
    while (total > (1u << maxLength)) {
        depthCount[maxLength]--;
        for (int d = maxLength - 1; d > 0; --d) {
            if (depthCount[d]) {
                depthCount[d]--;
                depthCount[d + 1] += 2;
                break;
            }
        }
        total--;
    }
}

}  // namespace

void BuildCodeLengths(const uint32_t* counts, int count, int maxLength, uint8_t* lengths)
{
    int order[MaxCodeSymbols];
    int depthCount[MaxTreeDepth + 1] = {};
    std::fill(lengths, lengths + count, uint8_t(0));
    int used = BuildTree(counts, count, order, depthCount);
    if (used == 1)
        lengths[order[0]] = 1;
    if (used < 2)
        return;
    LimitDepths(depthCount, maxLength);
    // The rarest symbols take the longest codes.
    int next = 0;
    for (int d = maxLength; d >= 1; --d)
        for (int k = 0; k < depthCount[d]; ++k)
            lengths[order[next++]] = uint8_t(d);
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
