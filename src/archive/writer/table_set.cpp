// Table sets of the RAR 2.0 stream: code lengths per set and their delta-coded transmission.
#include "archive/writer/table_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/writer/huffman.h"

namespace {

constexpr int RepeatPrevious = 16;  // 3..6 copies of the length before
constexpr int ShortZeros = 17;      // 3..10 zero lengths
constexpr int LongZeros = 18;       // 11..138 zero lengths

// The length symbols that turn base into lengths (base is all zeros for an
// absolute set).
void LengthSymbols(const uint8_t* lengths, const uint8_t* base, int size, std::vector<CodeOp>& out)
{
    // Each pass takes the run of equal lengths starting at i and emits one symbol for part or all
    // of it. For example, 15 zeros become one LongZeros symbol with extra value 4, and 140 zeros
    // become 138 zeros followed by two plain symbols.
    int i = 0;
    while (i < size) {
        int run = 1;
        while (i + run < size && lengths[i + run] == lengths[i])
            ++run;
        if (lengths[i] == 0 && run >= 11) {
            run = std::min(run, 138);
            out.push_back({LongZeros, 7, uint32_t(run - 11)});
            i += run;
        } else if (lengths[i] == 0 && run >= 3) {
            run = std::min(run, 10);
            out.push_back({ShortZeros, 3, uint32_t(run - 3)});
            i += run;
        } else if (i > 0 && lengths[i] == lengths[i - 1] && lengths[i] != base[i] && run >= 3) {
            run = std::min(run, 6);
            out.push_back({RepeatPrevious, 2, uint32_t(run - 3)});
            i += run;
        } else {
            // A plain symbol carries the difference from base modulo 16. For example, length 3
            // over base 5 is sent as 14.
            out.push_back({uint16_t((lengths[i] - base[i]) & 15), 0, 0});
            i += 1;
        }
    }
}

struct LengthCoding {
    std::vector<CodeOp> symbols;
    uint8_t lengths[LengthCodeTableSize];
    uint16_t codes[LengthCodeTableSize];
    uint64_t bits;
};

void PlanLengthCoding(const uint8_t* lengths, const uint8_t* base, int size, LengthCoding& plan)
{
    LengthSymbols(lengths, base, size, plan.symbols);
    uint32_t counts[LengthCodeTableSize] = {};
    uint64_t extra = 0;
    for (const CodeOp& op : plan.symbols) {
        counts[op.symbol]++;
        extra += op.extraBits;
    }
    BuildCodeLengths(counts, LengthCodeTableSize, MaxCodeLength, plan.lengths);
    AssignCanonicalCodes(plan.lengths, LengthCodeTableSize, plan.codes);
    // The total counts each symbol's code bits, its extra bits and the 4-bit header entry for
    // every length-code slot. The flag bits are left out because they are the same for both
    // choices.
    plan.bits = CodedBits(counts, plan.lengths, LengthCodeTableSize) + extra + 4 * LengthCodeTableSize;
}

}  // namespace

int TableSetSize(bool audio, int channels) { return audio ? channels * AudioTableSize : CodeSetSize; }

void BuildTableSet(const SetCounts& counts, bool audio, int channels, TableSet& set)
{
    set.audio = audio;
    set.channels = channels;
    // Zeroing the whole arrays keeps slots beyond this set's size at zero, and the memcpy into
    // sent copies every slot.
    std::memset(set.lengths, 0, sizeof(set.lengths));
    std::memset(set.codes, 0, sizeof(set.codes));
    const int normalCodes[4] = {MainCodeOffset, DistanceCodeOffset, RepeatCodeOffset, CodeSetSize};
    // A normal set has three codes split at the fixed offsets; an audio set has one code of
    // AudioTableSize per channel.
    int codeCount = audio ? channels : 3;
    for (int c = 0; c < codeCount; ++c) {
        int begin = audio ? c * AudioTableSize : normalCodes[c];
        int end = audio ? begin + AudioTableSize : normalCodes[c + 1];
        BuildCodeLengths(counts.data() + begin, end - begin, MaxCodeLength, set.lengths + begin);
        AssignCanonicalCodes(set.lengths + begin, end - begin, set.codes + begin);
    }
}

void WriteTableSet(BitWriter& writer, const TableSet& set, SentLengths& sent)
{
    int size = TableSetSize(set.audio, set.channels);
    static const uint8_t zeros[MaxCodeSetSize] = {};
    LengthCoding absolute;
    PlanLengthCoding(set.lengths, zeros, size, absolute);
    LengthCoding delta;
    bool useDelta = false;
    // Delta coding is only considered against a previous set of the same kind and channel count. A
    // tie keeps absolute coding.
    if (sent.valid && sent.audio == set.audio && sent.channels == set.channels) {
        PlanLengthCoding(set.lengths, sent.lengths, size, delta);
        useDelta = delta.bits < absolute.bits;
    }
    const LengthCoding& plan = useDelta ? delta : absolute;
    PutBits(writer, set.audio ? 1 : 0, 1);
    PutBits(writer, useDelta ? 1 : 0, 1);
    if (set.audio)
        PutBits(writer, uint32_t(set.channels - 1), 2);
    for (int i = 0; i < LengthCodeTableSize; ++i)
        PutBits(writer, plan.lengths[i], 4);
    for (const CodeOp& op : plan.symbols) {
        PutBits(writer, plan.codes[op.symbol], plan.lengths[op.symbol]);
        PutBits(writer, op.extra, op.extraBits);
    }
    // The lengths just sent become the base for the next delta.
    sent.valid = true;
    sent.audio = set.audio;
    sent.channels = set.channels;
    std::memcpy(sent.lengths, set.lengths, sizeof(sent.lengths));
}
