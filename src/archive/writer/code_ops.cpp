// Cost estimates for coded symbols of the RAR 2.0 stream.
#include "archive/writer/code_ops.h"

#include <algorithm>
#include <cmath>

double EntropyBits(const uint32_t* counts, int begin, int end)
{
    double total = 0;
    for (int i = begin; i < end; ++i)
        total += counts[i];
    if (total == 0)
        return 0;
    // A Huffman code spends at least one bit on every symbol, however common:
    // without that floor a stream of one repeated symbol would look free.
    double bits = 0;
    for (int i = begin; i < end; ++i)
        if (counts[i] > 0)
            bits += counts[i] * std::max(1.0, std::log2(total / counts[i]));
    return bits;
}

double SetEntropyBits(const SetCounts& counts, bool audio, int channels)
{
    const uint32_t* c = counts.data();
    if (audio) {
        double bits = 0;
        for (int ch = 0; ch < channels; ++ch)
            bits += EntropyBits(c, ch * AudioTableSize, (ch + 1) * AudioTableSize);
        return bits;
    }
    return EntropyBits(c, MainCodeOffset, DistanceCodeOffset) +
           EntropyBits(c, DistanceCodeOffset, RepeatCodeOffset) + EntropyBits(c, RepeatCodeOffset, CodeSetSize);
}

double SetHeaderEstimate(const SetCounts& counts, bool audio, int channels)
{
    int size = audio ? channels * AudioTableSize : CodeSetSize;
    int used = 0;
    for (int i = 0; i < size; ++i)
        used += counts[i] > 0 ? 1 : 0;
    // About three bits per used length, a little for the runs of unused ones,
    // and the fixed head of the set.
    return 80.0 + 3.0 * used + 0.1 * (size - used);
}
