// The RAR 2.0 compressed stream: LZ77 and multimedia blocks, table sets, tails.
#include "archive/writer/stream_encoder.h"

#include <algorithm>

#include "archive/writer/audio_model.h"
#include "archive/writer/bit_writer.h"
#include "archive/writer/code_ops.h"
#include "archive/writer/huffman.h"
#include "archive/writer/match_finder.h"
#include "archive/writer/table_set.h"

namespace {

// Mode decisions are taken per stretch of about this many bytes.
constexpr uint32_t SegmentBytes = 32768;
constexpr int AudioTrials = 2;
// Bytes past the last data symbol, so the decoder's refills before that symbol
// always still find data and its test for a trailing table switch (five bytes
// left) always sees the tail we wrote.
constexpr uint32_t TailRoom = 32;

struct Segment {
    uint32_t member;
    bool audio;
    int channels;
    int endChannel;  // multimedia channel after the segment's last byte
    size_t opBegin, opEnd;
    SetCounts counts;
};

struct Block {
    bool audio;
    int channels;
    SetCounts counts;
    TableSet set;
};

// The decoder's match history: last match and the ring of four distances.
struct MatchHistory {
    uint32_t recent[4];
    uint32_t recentIndex;
    uint32_t lastLength;
    uint32_t lastDistance;
};

struct CodeLookup {
    uint8_t length[256];  // length value -> length code
    uint8_t shortDistance[256];
};

CodeLookup BuildLookup()
{
    CodeLookup t = {};
    for (int k = 0; k < RepeatTableSize; ++k)
        for (int v = LengthBase[k]; v < LengthBase[k] + (1 << LengthBits[k]) && v < 256; ++v)
            t.length[v] = uint8_t(k);
    for (int k = 0; k < 8; ++k)
        for (int v = ShortDistanceBase[k]; v < ShortDistanceBase[k] + (1 << ShortDistanceBits[k]) && v < 256; ++v)
            t.shortDistance[v] = uint8_t(k);
    return t;
}

const CodeLookup Lookup = BuildLookup();

int DistanceCode(uint32_t value)
{
    return int(std::upper_bound(DistanceBase, DistanceBase + DistanceTableSize, value) - DistanceBase) - 1;
}

void Put(std::vector<CodeOp>& ops, SetCounts& counts, int symbol, int extraBits, uint32_t extra)
{
    ops.push_back({uint16_t(symbol), uint8_t(extraBits), extra});
    counts[symbol]++;
}

void Remember(MatchHistory& h, uint32_t distance)
{
    h.recent[h.recentIndex & 3] = distance;
    h.recentIndex++;
}

// Picks the cheapest of the codings the decoder offers for one match.
void CodeMatch(MatchHistory& h, uint32_t length, uint32_t distance, std::vector<CodeOp>& ops, SetCounts& counts)
{
    if (length == h.lastLength && distance == h.lastDistance) {
        Put(ops, counts, MainFirstRepeat, 0, 0);
        Remember(h, distance);
        return;
    }
    uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
    for (int k = 1; k <= 4; ++k) {
        if (h.recent[(h.recentIndex - k) & 3] != distance)
            continue;
        uint32_t coded = length - bonus - (distance >= 257 ? 1 : 0) - 2;
        int code = Lookup.length[coded];
        Put(ops, counts, MainFirstRepeat + k, 0, 0);
        Put(ops, counts, RepeatCodeOffset + code, LengthBits[code], coded - LengthBase[code]);
        h.lastLength = length;
        h.lastDistance = distance;
        Remember(h, distance);
        return;
    }
    if (length == 2) {
        int code = Lookup.shortDistance[distance - 1];
        Put(ops, counts, MainFirstShort + code, ShortDistanceBits[code], distance - 1 - ShortDistanceBase[code]);
    } else {
        uint32_t coded = length - bonus - 3;
        int code = Lookup.length[coded];
        Put(ops, counts, MainFirstLong + code, LengthBits[code], coded - LengthBase[code]);
        int d = DistanceCode(distance - 1);
        Put(ops, counts, DistanceCodeOffset + d, DistanceBits[d], distance - 1 - DistanceBase[d]);
    }
    h.lastLength = length;
    h.lastDistance = distance;
    Remember(h, distance);
}

double ExtraBits(const std::vector<CodeOp>& ops)
{
    double bits = 0;
    for (const CodeOp& op : ops)
        bits += op.extraBits;
    return bits;
}

double CodingEstimate(const SetCounts& counts, bool audio, int channels, double extraBits)
{
    return SetEntropyBits(counts, audio, channels) + SetHeaderEstimate(counts, audio, channels) + extraBits;
}

struct StreamState {
    const uint8_t* data;
    MatchHistory history;
    AudioCoderState audio;
    std::vector<CodeOp> ops;
    std::vector<Segment> segments;
};

// Codes one stretch both ways (LZ77 with the true match history, and the
// multimedia predictor with each channel count when the quick screen allows)
// and keeps the cheaper.
void DecideSegment(StreamState& s, uint32_t member, const LzToken* tokens, size_t tokenCount, uint32_t begin,
                   uint32_t end)
{
    Segment seg = {member, false, 0, s.audio.current, s.ops.size(), 0, SetCounts(MaxCodeSetSize, 0)};
    MatchHistory h = s.history;
    std::vector<CodeOp> chosen;
    for (size_t i = 0; i < tokenCount; ++i) {
        const LzToken& t = tokens[i];
        if (t.length == 0)
            Put(chosen, seg.counts, t.literal, 0, 0);
        else
            CodeMatch(h, t.length, t.distance, chosen, seg.counts);
    }
    double bestBits = CodingEstimate(seg.counts, false, 0, ExtraBits(chosen));
    const uint8_t* bytes = s.data + begin;
    uint32_t n = end - begin;
    AudioCoderState bestAudio = s.audio;
    // The exact predictor runs only for the two channel counts whose byte
    // differences look most predictable, and only when they could beat LZ77.
    double screen[AudioMaxChannels];
    AudioScreenBits(bytes, n, screen);
    int order[AudioMaxChannels] = {1, 2, 3, 4};
    std::stable_sort(order, order + AudioMaxChannels, [&](int a, int b) { return screen[a - 1] < screen[b - 1]; });
    for (int t = 0; t < AudioTrials && screen[order[t] - 1] < bestBits; ++t) {
        int channels = order[t];
        AudioCoderState trial = s.audio;
        std::vector<CodeOp> audioOps;
        SetCounts counts(MaxCodeSetSize, 0);
        EncodeAudioBytes(trial, bytes, n, channels, audioOps, counts);
        double bits = CodingEstimate(counts, true, channels, 0);
        if (bits < bestBits) {
            bestBits = bits;
            seg.audio = true;
            seg.channels = channels;
            seg.counts = std::move(counts);
            seg.endChannel = trial.current;
            chosen = std::move(audioOps);
            bestAudio = trial;
        }
    }
    // Multimedia bytes leave the match history alone, LZ77 ones the predictor.
    if (seg.audio)
        s.audio = bestAudio;
    else
        s.history = h;
    s.ops.insert(s.ops.end(), chosen.begin(), chosen.end());
    seg.opEnd = s.ops.size();
    s.segments.push_back(std::move(seg));
}

// Cuts one member's tokens into stretches of about SegmentBytes.
void SegmentMember(StreamState& s, uint32_t member, const std::vector<LzToken>& tokens, uint32_t begin)
{
    size_t first = 0;
    uint32_t segBegin = begin, pos = begin;
    for (size_t i = 0; i < tokens.size(); ++i) {
        pos += tokens[i].length == 0 ? 1 : tokens[i].length;
        if (pos - segBegin >= SegmentBytes || i + 1 == tokens.size()) {
            DecideSegment(s, member, tokens.data() + first, i + 1 - first, segBegin, pos);
            first = i + 1;
            segBegin = pos;
        }
    }
}

SetCounts AddCounts(const SetCounts& a, const SetCounts& b)
{
    SetCounts sum(MaxCodeSetSize);
    for (int i = 0; i < MaxCodeSetSize; ++i)
        sum[i] = a[i] + b[i];
    return sum;
}

// Joins neighbouring stretches of the same kind while one table set for both
// costs less than a new set would save. blockOf[i] is stretch i's block.
void FormBlocks(const std::vector<Segment>& segments, std::vector<Block>& blocks, std::vector<size_t>& blockOf)
{
    for (const Segment& seg : segments) {
        if (!blocks.empty()) {
            Block& last = blocks.back();
            if (last.audio == seg.audio && last.channels == seg.channels) {
                SetCounts merged = AddCounts(last.counts, seg.counts);
                double apart = SetEntropyBits(last.counts, seg.audio, seg.channels) +
                               SetEntropyBits(seg.counts, seg.audio, seg.channels) +
                               SetHeaderEstimate(seg.counts, seg.audio, seg.channels);
                if (SetEntropyBits(merged, seg.audio, seg.channels) <= apart) {
                    last.counts = std::move(merged);
                    blockOf.push_back(blocks.size() - 1);
                    continue;
                }
            }
        }
        blocks.push_back({seg.audio, seg.channels, seg.counts, TableSet()});
        blockOf.push_back(blocks.size() - 1);
    }
}

// Offset in the set of the code in use after a stretch: the main code, or the
// code of the channel the multimedia data stopped at.
int CodeInUse(const Segment& seg) { return seg.audio ? seg.endChannel * AudioTableSize : MainCodeOffset; }
int SwitchSymbol(const Segment& seg) { return CodeInUse(seg) + (seg.audio ? AudioTableSwitch : MainTableSwitch); }

// What ends a member's data: a table switch when the next block begins with
// the next member, otherwise a harmless filler symbol.
bool EndsWithSwitch(const std::vector<size_t>& blockOf, size_t lastSegment)
{
    return lastSegment + 1 < blockOf.size() && blockOf[lastSegment + 1] != blockOf[lastSegment];
}

// Counts the table switches each block ends with, and makes sure every code
// that must decode a filler symbol has one.
void CountTails(const std::vector<Segment>& segments, const std::vector<size_t>& blockOf, std::vector<Block>& blocks)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        bool memberEnd = i + 1 == segments.size() || segments[i + 1].member != segments[i].member;
        bool blockEnd = i + 1 == segments.size() || blockOf[i + 1] != blockOf[i];
        SetCounts& counts = blocks[blockOf[i]].counts;
        if (blockEnd && i + 1 < segments.size()) {
            counts[SwitchSymbol(segments[i])]++;
        } else if (memberEnd) {
            int code = CodeInUse(segments[i]);
            int size = segments[i].audio ? AudioTableSize : MainTableSize;
            int switchSymbol = SwitchSymbol(segments[i]);
            bool any = false;
            for (int k = code; k < code + size; ++k)
                any = any || (counts[k] > 0 && k != switchSymbol);
            if (!any)
                counts[code]++;
        }
    }
}

// A symbol of the code in use that is not the table switch, the shortest one.
int FillerSymbol(const TableSet& set, const Segment& seg)
{
    int code = CodeInUse(seg);
    int size = seg.audio ? AudioTableSize : MainTableSize;
    int best = -1;
    for (int k = code; k < code + size; ++k)
        if (set.lengths[k] > 0 && k != SwitchSymbol(seg) && (best < 0 || set.lengths[k] < set.lengths[best]))
            best = k;
    return best;
}

bool PutSymbol(BitWriter& w, const TableSet& set, int symbol, int extraBits, uint32_t extra)
{
    if (symbol < 0 || set.lengths[symbol] == 0)
        return false;
    PutBits(w, set.codes[symbol], set.lengths[symbol]);
    PutBits(w, extra, extraBits);
    return true;
}

}  // namespace

int EncodeStream(const uint8_t* data, const std::vector<StreamRange>& ranges, int level,
                 std::vector<std::vector<uint8_t>>& packed)
{
    for (const StreamRange& r : ranges)
        if (r.end <= r.begin)
            return 0;  // an empty member has no stream; it is stored
    StreamState s;
    s.data = data;
    s.history = {};
    ResetAudioCoder(s.audio);
    MatchFinder finder;
    StartMatchFinder(finder, ranges.empty() ? 0 : ranges.back().end);
    std::vector<LzToken> tokens;
    for (uint32_t m = 0; m < ranges.size(); ++m) {
        tokens.clear();
        ParseRange(finder, data, ranges[m].begin, ranges[m].end, level, tokens);
        SegmentMember(s, m, tokens, ranges[m].begin);
    }

    std::vector<Block> blocks;
    std::vector<size_t> blockOf;
    FormBlocks(s.segments, blocks, blockOf);
    CountTails(s.segments, blockOf, blocks);
    for (Block& b : blocks)
        BuildTableSet(b.counts, b.audio, b.channels, b.set);

    packed.assign(ranges.size(), {});
    SentLengths sent;
    size_t seg = 0;
    for (uint32_t m = 0; m < ranges.size(); ++m) {
        BitWriter w;
        StartBits(w, packed[m]);
        if (m == 0)
            WriteTableSet(w, blocks[blockOf[0]].set, sent);
        for (; seg < s.segments.size() && s.segments[seg].member == m; ++seg) {
            const Segment& cur = s.segments[seg];
            const TableSet& set = blocks[blockOf[seg]].set;
            if (seg > 0 && s.segments[seg - 1].member == m && blockOf[seg - 1] != blockOf[seg]) {
                // A new block inside the member: switch with the old code.
                const Segment& prev = s.segments[seg - 1];
                if (!PutSymbol(w, blocks[blockOf[seg - 1]].set, SwitchSymbol(prev), 0, 0))
                    return 0;
                WriteTableSet(w, set, sent);
            }
            for (size_t i = cur.opBegin; i < cur.opEnd; ++i)
                if (!PutSymbol(w, set, s.ops[i].symbol, s.ops[i].extraBits, s.ops[i].extra))
                    return 0;
        }
        size_t last = seg - 1;
        uint64_t lastDataByte = BitCount(w) / 8;
        const TableSet& set = blocks[blockOf[last]].set;
        if (EndsWithSwitch(blockOf, last)) {
            if (!PutSymbol(w, set, SwitchSymbol(s.segments[last]), 0, 0))
                return 0;
            WriteTableSet(w, blocks[blockOf[last + 1]].set, sent);
        } else if (!PutSymbol(w, set, FillerSymbol(set, s.segments[last]), 0, 0)) {
            return 0;
        }
        FlushBits(w);
        while (packed[m].size() < lastDataByte + TailRoom)
            packed[m].push_back(0);
    }
    return 1;
}
