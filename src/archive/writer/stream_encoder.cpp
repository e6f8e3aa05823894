// The RAR 2.0 compressed stream: LZ77 and multimedia blocks, table sets, tails, for whole members.
#include "archive/writer/stream_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "archive/writer/audio_model.h"
#include "archive/writer/bit_writer.h"
#include "archive/writer/code_ops.h"
#include "archive/writer/huffman.h"
#include "archive/writer/match_finder.h"
#include "archive/writer/table_set.h"

namespace {

// Mode decisions are taken per stretch of about this many bytes.
constexpr uint32_t SegmentBytes = 32768;
// A block (one table set) covers at most this many bytes, which bounds the
// coded symbols held before they are written.
constexpr uint32_t BlockBytesCap = 512 << 10;
// Bytes past the last data symbol, so the decoder's refills before that symbol
// always still find data and its test for a trailing table switch (five bytes
// left) always sees the tail we wrote.
constexpr uint32_t TailRoom = 32;
// When both codings of a stretch were priced, multimedia winning by this
// margin decides the next HintSpan stretches without pricing LZ77; anything
// less and LZ77 decides them without pricing multimedia.
constexpr double AudioClearShare = 0.9;
constexpr int HintSpan = 32;
// Bytes at the start of a stretch on which both codings are priced.
constexpr uint32_t PricingBytes = 8192;
// The match search level of that sample's parse.
constexpr int PricingLevel = 2;
// Stretches of few distinct bytes whose quick estimate stays above this many
// bits a byte (noisy pictures: dithering, grain) have plenty of short matches
// of nearly equal worth, where choosing by real symbol prices pays most; they
// get the priced parse, with this search level to keep its time near the
// lazy parse's.
constexpr double PricedMinBits = 2.0;
constexpr int PricedMaxAlphabet = 24;
constexpr int PricedLevel = 2;
// Stretches whose quick estimate is above this many bits a byte find next to
// no matches inside themselves (packed or random bytes): they are searched
// only at every NoiseStride-th position, which still finds copies of earlier
// bytes.
constexpr double NoiseBits = 7.5;
constexpr uint32_t NoiseStride = 16;
// A rough price of one LZ77 match in the quick estimate.
constexpr double QuickMatchBits = 18.0;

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

uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A greedy pass with a small table that looks only inside the stretch: about
// what an LZ77 coding would take, at a fraction of a real parse's cost.
double QuickLzBits(const uint8_t* b, uint32_t n)
{
    constexpr int TableBits = 12;
    uint32_t table[1 << TableBits] = {};
    uint32_t hist[256] = {};
    uint32_t matches = 0;
    uint32_t i = 0;
    while (i + 8 <= n) {
        uint32_t v = Load32(b + i);
        uint32_t h = (v * 2654435761u) >> (32 - TableBits);
        uint32_t c = table[h];
        table[h] = i + 1;
        if (c != 0 && Load32(b + c - 1) == v) {
            uint32_t length = 4, limit = std::min<uint32_t>(LzMaxLength, n - i);
            while (length < limit && b[c - 1 + length] == b[i + length])
                ++length;
            ++matches;
            i += length;
        } else {
            hist[b[i++]]++;
        }
    }
    for (; i < n; ++i)
        hist[b[i]]++;
    return EntropyBits(hist, 0, 256) + matches * QuickMatchBits;
}

int Alphabet(const uint8_t* b, uint32_t n)
{
    uint8_t seen[256] = {};
    int count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        count += seen[b[i]] == 0;
        seen[b[i]] = 1;
    }
    return count;
}

struct PendingSegment {
    uint32_t member;
    bool audio;
    int channels;
    int endChannel;  // multimedia channel after the segment's last byte
    size_t opBegin, opEnd;
    bool memberEnd;  // the member's last segment
};

// What the decoder holds at the point the output has reached.
struct DecoderView {
    bool haveTables = false;
    uint64_t serial = 0;  // block whose tables are in force
    TableSet tables;
    int codeInUse = 0;  // offset in the set of the code for the next symbol
    SentLengths sent;
};

// The state a solid member starts from, kept until it is known to pay.
struct MemberSnapshot {
    MatchHistory history;
    AudioCoderState audio;
    uint32_t recent[4];
    uint32_t recentIndex;
    size_t opCount, segCount;
    SetCounts blockCounts;
    bool blockAudio;
    int blockChannels;
    uint64_t blockBytes;
    uint64_t closedCount;
    DecoderView view;
};

enum class Hint { None, Audio, Lz };

struct Encoder {
    const std::vector<StreamMember>* members = nullptr;
    StreamResult* result = nullptr;
    int level = 3;
    bool failed = false;
    MatchFinder finder;
    MatchHistory history = {};
    AudioCoderState audio = {};
    Hint hint = Hint::None;  // the coding that recently won clearly
    int hintAge = 0;         // stretches since both were priced
    int hintChannels = 1;    // the multimedia channel count priced then
    // The block being gathered.
    std::vector<CodeOp> ops;
    std::vector<PendingSegment> segs;
    SetCounts blockCounts = SetCounts(MaxCodeSetSize, 0);
    bool blockAudio = false;
    int blockChannels = 0;
    uint64_t blockBytes = 0;
    uint64_t serial = 0;
    TableSet blockSet;
    // Output.
    DecoderView view;
    BitWriter writer;
    int64_t writing = -1;  // member whose packed bytes are open
    uint64_t closedCount = 0;
    // Members from this one on may still be taken out of the solid stream.
    int64_t trialFrom = INT64_MAX;
    DecoderView closeView;  // the view after the last member before them closed
    // A member that did not pay, kept until the next shows whether it matches
    // into it: its stream offsets and the bytes of the next matched there.
    uint64_t tentativeBegin = 0, tentativeEnd = 0;
    uint64_t matchedIntoTentative = 0;
    uint64_t segmentMatchedIntoTentative = 0;
    // Symbol prices for the priced parse, from the latest stretch it coded.
    ParsePrices prices = {};
    bool havePrices = false;
    // Scratch, reused for every stretch.
    std::vector<LzToken> tokens;
    std::vector<CodeOp> lzOps, audioOps, trialOps;
    SetCounts lzCounts = SetCounts(MaxCodeSetSize, 0);
    SetCounts audioCounts = SetCounts(MaxCodeSetSize, 0);
    SetCounts trialCounts = SetCounts(MaxCodeSetSize, 0);
};

int SwitchOf(const DecoderView& v) { return v.codeInUse + (v.tables.audio ? AudioTableSwitch : MainTableSwitch); }

bool PutSymbol(BitWriter& w, const TableSet& set, int symbol, int extraBits, uint32_t extra)
{
    if (symbol < 0 || set.lengths[symbol] == 0)
        return false;
    PutBits(w, set.codes[symbol], set.lengths[symbol]);
    PutBits(w, extra, extraBits);
    return true;
}

// A symbol of the code in use that is not the table switch, the shortest one.
int FillerSymbol(const DecoderView& v)
{
    int size = v.tables.audio ? AudioTableSize : MainTableSize;
    int best = -1;
    for (int k = v.codeInUse; k < v.codeInUse + size; ++k)
        if (v.tables.lengths[k] > 0 && k != SwitchOf(v) && (best < 0 || v.tables.lengths[k] < v.tables.lengths[best]))
            best = k;
    return best;
}

// Ends a member's packed bytes: a filler symbol for the decoder's trailing
// look, then the tail room.
void CloseOutput(Encoder& e)
{
    uint64_t lastDataByte = BitCount(e.writer) / 8;
    if (!PutSymbol(e.writer, e.view.tables, FillerSymbol(e.view), 0, 0))
        e.failed = true;
    FlushBits(e.writer);
    std::vector<uint8_t>& out = *e.writer.out;
    if (out.size() < lastDataByte + TailRoom)
        out.resize(lastDataByte + TailRoom, 0);
    if (e.writing < e.trialFrom)
        e.closeView = e.view;
    e.closedCount++;
    e.writing = -1;
}

// Every code that may be in use at a block's end can code the table switch,
// so the next block (or a later member) can always switch from it; every code
// that ends a member has a filler symbol.
void ReserveTails(Encoder& e)
{
    SetCounts& c = e.blockCounts;
    if (e.blockAudio) {
        for (int ch = 0; ch < e.blockChannels; ++ch)
            c[ch * AudioTableSize + AudioTableSwitch]++;
    } else {
        c[MainTableSwitch]++;
    }
    for (const PendingSegment& s : e.segs) {
        if (!s.memberEnd)
            continue;
        int code = s.audio ? s.endChannel * AudioTableSize : MainCodeOffset;
        int size = s.audio ? AudioTableSize : MainTableSize;
        int switchSymbol = code + (s.audio ? AudioTableSwitch : MainTableSwitch);
        bool any = false;
        for (int k = code; k < code + size && !any; ++k)
            any = c[k] > 0 && k != switchSymbol;
        if (!any)
            c[code]++;
    }
}

// Builds the pending block's tables and writes its stretches into their members' bytes.
void FinishBlock(Encoder& e)
{
    if (e.segs.empty())
        return;
    ReserveTails(e);
    BuildTableSet(e.blockCounts, e.blockAudio, e.blockChannels, e.blockSet);
    uint64_t serial = ++e.serial;
    for (const PendingSegment& s : e.segs) {
        if (e.writing != int64_t(s.member)) {
            StartBits(e.writer, e.result->packed[s.member]);
            e.writing = s.member;
        }
        if (!e.view.haveTables || e.view.serial != serial) {
            // The first packed member reads its tables at once; later ones switch.
            if (e.view.haveTables && !PutSymbol(e.writer, e.view.tables, SwitchOf(e.view), 0, 0))
                e.failed = true;
            WriteTableSet(e.writer, e.blockSet, e.view.sent);
            e.view.tables = e.blockSet;
            e.view.serial = serial;
            e.view.haveTables = true;
            e.view.codeInUse = MainCodeOffset;
        }
        for (size_t i = s.opBegin; i < s.opEnd; ++i)
            if (!PutSymbol(e.writer, e.blockSet, e.ops[i].symbol, e.ops[i].extraBits, e.ops[i].extra))
                e.failed = true;
        e.view.codeInUse = s.audio ? s.endChannel * AudioTableSize : MainCodeOffset;
        if (s.memberEnd)
            CloseOutput(e);
    }
    e.ops.clear();
    e.segs.clear();
    std::fill(e.blockCounts.begin(), e.blockCounts.end(), 0);
    e.blockBytes = 0;
}

SetCounts AddCounts(const SetCounts& a, const SetCounts& b)
{
    SetCounts sum(MaxCodeSetSize);
    for (int i = 0; i < MaxCodeSetSize; ++i)
        sum[i] = a[i] + b[i];
    return sum;
}

// Joins the stretch to the pending block while one table set for both costs
// less than a new set would save; otherwise the pending block is written first.
void AddSegment(Encoder& e, PendingSegment seg, const std::vector<CodeOp>& ops, const SetCounts& counts,
                uint32_t bytes)
{
    if (!e.segs.empty()) {
        bool merge = e.blockAudio == seg.audio && e.blockChannels == seg.channels &&
                     e.blockBytes + bytes <= BlockBytesCap;
        if (merge) {
            double apart = SetEntropyBits(e.blockCounts, seg.audio, seg.channels) +
                           SetEntropyBits(counts, seg.audio, seg.channels) +
                           SetHeaderEstimate(counts, seg.audio, seg.channels);
            merge = SetEntropyBits(AddCounts(e.blockCounts, counts), seg.audio, seg.channels) <= apart;
        }
        if (!merge)
            FinishBlock(e);
    }
    if (e.segs.empty()) {
        e.blockAudio = seg.audio;
        e.blockChannels = seg.channels;
    }
    seg.opBegin = e.ops.size();
    e.ops.insert(e.ops.end(), ops.begin(), ops.end());
    seg.opEnd = e.ops.size();
    for (int i = 0; i < MaxCodeSetSize; ++i)
        e.blockCounts[i] += counts[i];
    e.blockBytes += bytes;
    e.segs.push_back(seg);
}

void Clear(SetCounts& c) { std::fill(c.begin(), c.end(), 0); }

// Multimedia coding of bytes[0, n) from the coder's state with the first
// channel counts of order (two when the screen cannot tell them apart).
// Leaves the cheaper in audioOps/audioCounts; returns its estimate.
double TryAudio(Encoder& e, const uint8_t* bytes, uint32_t n, const int* order, bool secondToo, int& channels,
                AudioCoderState& after)
{
    double best = 1e300;
    channels = 0;
    for (int t = 0; t < (secondToo ? 2 : 1); ++t) {
        AudioCoderState trial = e.audio;
        e.trialOps.clear();
        Clear(e.trialCounts);
        EncodeAudioBytes(trial, bytes, n, order[t], e.trialOps, e.trialCounts);
        double bits = CodingEstimate(e.trialCounts, true, order[t], 0);
        if (bits < best) {
            best = bits;
            channels = order[t];
            after = trial;
            std::swap(e.audioOps, e.trialOps);
            std::swap(e.audioCounts, e.trialCounts);
        }
    }
    return best;
}

float PriceOf(uint32_t count, double total)
{
    if (total == 0)
        return 8.0f;
    if (count == 0)
        return float(std::min(15.0, std::log2(total) + 2.0));
    return float(std::max(1.0, std::log2(total / count)));
}

// Prices from the counts of a coded LZ77 stretch.
void PricesFromCounts(const SetCounts& c, ParsePrices& p)
{
    double mainTotal = 0, distTotal = 0;
    for (int i = 0; i < MainTableSize; ++i)
        mainTotal += c[i];
    for (int i = 0; i < DistanceTableSize; ++i)
        distTotal += c[DistanceCodeOffset + i];
    for (int i = 0; i < 256; ++i)
        p.literal[i] = PriceOf(c[i], mainTotal);
    for (int k = 0; k < 8; ++k)
        p.shortMatch[k] = PriceOf(c[MainFirstShort + k], mainTotal);
    for (int k = 0; k < RepeatTableSize; ++k)
        p.longLength[k] = PriceOf(c[MainFirstLong + k], mainTotal);
    for (int d = 0; d < DistanceTableSize; ++d)
        p.distance[d] = PriceOf(c[DistanceCodeOffset + d], distTotal);
}

// First prices of a stream: literals by the stretch's own bytes, matches by rough guesses.
void GuessPrices(const uint8_t* bytes, uint32_t n, ParsePrices& p)
{
    uint32_t hist[256] = {};
    for (uint32_t i = 0; i < n; ++i)
        hist[bytes[i]]++;
    for (int i = 0; i < 256; ++i)
        p.literal[i] = PriceOf(hist[i], n) + 0.5f;
    for (int k = 0; k < 8; ++k)
        p.shortMatch[k] = 8.0f;
    for (int k = 0; k < RepeatTableSize; ++k)
        p.longLength[k] = 4.0f + 0.25f * k;
    for (int d = 0; d < DistanceTableSize; ++d)
        p.distance[d] = 5.0f;
}

// Parses on to stopAt and codes the new tokens after those already in lzOps.
void ParseMore(Encoder& e, MatchHistory& history, uint32_t stopAt, uint32_t end, int level, bool priced = false,
               bool noise = false)
{
    e.tokens.clear();
    uint64_t at = e.finder.base + e.finder.pos;
    if (priced) {
        if (!e.havePrices)
            GuessPrices(e.finder.buffer.data() + e.finder.pos, stopAt - e.finder.pos, e.prices);
        PricedParseRange(e.finder, stopAt, end, level, e.prices, e.tokens);
    } else if (noise) {
        SparseParseRange(e.finder, stopAt, end, level, NoiseStride, e.tokens);
    } else {
        ParseRange(e.finder, stopAt, end, level, e.tokens);
    }
    for (const LzToken& t : e.tokens) {
        if (t.length == 0) {
            Put(e.lzOps, e.lzCounts, t.literal, 0, 0);
            at += 1;
            continue;
        }
        CodeMatch(history, t.length, t.distance, e.lzOps, e.lzCounts);
        if (at - t.distance >= e.tentativeBegin && at - t.distance < e.tentativeEnd)
            e.segmentMatchedIntoTentative += t.length;
        at += t.length;
    }
}

// Codes the stretch from the finder's position to stopAt (an LZ77 parse may
// run a little past it, up to end) the cheaper way. A quick LZ77 estimate
// rules multimedia out for most text and pictures; otherwise both codings
// are priced on the stretch's first PricingBytes, and a clear winner is
// trusted for the next HintSpan stretches.
void CodeSegment(Encoder& e, uint32_t member, uint32_t stopAt, uint32_t end, bool memberLast)
{
    MatchFinder& f = e.finder;
    uint32_t begin = f.pos;
    const uint8_t* bytes = f.buffer.data() + begin;
    uint32_t n = stopAt - begin;
    double quick = QuickLzBits(bytes, n);
    bool lzLately = e.hint == Hint::Lz && e.hintAge < HintSpan;
    bool audioLately = e.hint == Hint::Audio && e.hintAge < HintSpan;
    e.hintAge++;
    double screen[AudioMaxChannels] = {1e300, 1e300, 1e300, 1e300};
    int order[AudioMaxChannels] = {1, 2, 3, 4};
    if (audioLately) {
        // The channel count that won lately is the one tried.
        screen[e.hintChannels - 1] = 0;
        std::swap(order[0], order[e.hintChannels - 1]);
    } else if (quick > n && !lzLately) {
        // Multimedia codes every byte with at least one bit: below that, LZ77 wins.
        AudioScreenBits(bytes, n, screen);
        std::stable_sort(order, order + AudioMaxChannels,
                         [&](int a, int b) { return screen[a - 1] < screen[b - 1]; });
    }
    bool tryAudio = screen[order[0] - 1] < quick;
    bool secondToo = !audioLately && screen[order[1] - 1] <= 1.03 * screen[order[0] - 1];

    bool noise = quick >= NoiseBits * n;
    MatchHistory lzHistory = e.history;
    uint32_t recent[4];
    std::memcpy(recent, f.recent, sizeof(recent));
    uint32_t recentIndex = f.recentIndex;
    e.lzOps.clear();
    Clear(e.lzCounts);
    e.segmentMatchedIntoTentative = 0;
    int channels = 0;
    AudioCoderState audioAfter = e.audio;
    bool audio = false;
    if (tryAudio && audioLately) {
        double bits = TryAudio(e, bytes, n, order, false, channels, audioAfter);
        audio = bits < quick;
    } else if (tryAudio) {
        // Price both on a sample at the start of the stretch.
        uint32_t sample = std::min(n, PricingBytes);
        double audioBits = TryAudio(e, bytes, sample, order, secondToo, channels, audioAfter);
        // The sample is parsed with a lighter search: it is often thrown away.
        ParseMore(e, lzHistory, begin + sample, end, std::min(e.level, PricingLevel), false, noise);
        double lzBits = CodingEstimate(e.lzCounts, false, 0, ExtraBits(e.lzOps));
        double audioRate = audioBits / sample, lzRate = lzBits / (f.pos - begin);
        audio = audioRate < lzRate;
        e.hint = audioRate < AudioClearShare * lzRate ? Hint::Audio : Hint::Lz;
        e.hintAge = 0;
        e.hintChannels = channels;
        if (audio && sample < n) {
            int again[AudioMaxChannels] = {channels, 0, 0, 0};
            TryAudio(e, bytes, n, again, false, channels, audioAfter);
        }
    }
    if (audio) {
        // A parse made for pricing is dropped: its positions stay in the
        // tables (they are the stream's real bytes), its guess of the
        // distance ring does not.
        f.pos = begin;
        std::memcpy(f.recent, recent, sizeof(recent));
        f.recentIndex = recentIndex;
        SkipRange(f, stopAt);
    } else {
        bool priced = quick >= PricedMinBits * n && Alphabet(bytes, n) <= PricedMaxAlphabet;
        ParseMore(e, lzHistory, stopAt, end, priced ? std::min(e.level, PricedLevel) : e.level, priced, noise);
        if (priced) {
            PricesFromCounts(e.lzCounts, e.prices);
            e.havePrices = true;
        }
    }
    PendingSegment seg = {member, audio, audio ? channels : 0, 0, 0, 0, false};
    seg.memberEnd = memberLast && f.pos >= end;
    // Multimedia bytes leave the match history alone, LZ77 ones the predictor.
    if (audio) {
        e.audio = audioAfter;
        seg.endChannel = audioAfter.current;
        AddSegment(e, seg, e.audioOps, e.audioCounts, f.pos - begin);
    } else {
        e.history = lzHistory;
        e.matchedIntoTentative += e.segmentMatchedIntoTentative;
        AddSegment(e, seg, e.lzOps, e.lzCounts, f.pos - begin);
    }
}

uint64_t WorkBytes(const Encoder& e)
{
    return FinderBytes(e.finder) + sizeof(CodeOp) * (e.ops.capacity() + e.lzOps.capacity() + e.audioOps.capacity() +
                                                     e.trialOps.capacity()) +
           sizeof(LzToken) * e.tokens.capacity() + sizeof(PendingSegment) * e.segs.capacity() +
           4 * (e.blockCounts.capacity() + e.lzCounts.capacity() + e.audioCounts.capacity() + e.trialCounts.capacity());
}

// Feeds and codes one member stretch by stretch. Stops early, leaving the
// member unfinished, once its packed bytes pass giveUpBytes.
void EncodeMember(Encoder& e, uint32_t m, uint64_t giveUpBytes)
{
    const StreamMember& sm = (*e.members)[m];
    MatchFinder& f = e.finder;
    uint32_t fed = 0;
    e.hint = Hint::None;  // another member may hold another kind of data
    e.hintAge = 0;
    for (;;) {
        while (fed < sm.size && uint64_t(f.fill) < uint64_t(f.pos) + SegmentBytes + LzMaxLength + 8) {
            uint32_t took = FeedFinder(f, sm.data + fed, std::min<uint32_t>(sm.size - fed, 1 << 20));
            fed += took;
            if (took == 0)
                break;
        }
        if (f.pos >= f.fill) {
            if (fed < sm.size)
                e.failed = true;  // the buffer took nothing more: cannot happen with its size
            return;
        }
        bool last = fed == sm.size;
        uint32_t stopAt = f.pos + std::min<uint32_t>(SegmentBytes, f.fill - f.pos);
        if (last && f.fill - stopAt < SegmentBytes / 4)
            stopAt = f.fill;  // no small stretch at the end
        CodeSegment(e, m, stopAt, f.fill, last);
        e.result->peakWorkBytes = std::max(e.result->peakWorkBytes, WorkBytes(e));
        if (e.failed || e.result->packed[m].size() > giveUpBytes)
            return;
    }
}

// Bits the member will take: what is written of it already, and its pending
// symbols priced by the pending block's counts.
double MemberBits(const Encoder& e, uint32_t m)
{
    double bits = e.writing == int64_t(m) ? double(BitCount(e.writer)) : 0;
    double price[MaxCodeSetSize] = {};
    const int normalCodes[4] = {MainCodeOffset, DistanceCodeOffset, RepeatCodeOffset, CodeSetSize};
    int codes = e.blockAudio ? e.blockChannels : 3;
    for (int c = 0; c < codes; ++c) {
        int begin = e.blockAudio ? c * AudioTableSize : normalCodes[c];
        int end = e.blockAudio ? begin + AudioTableSize : normalCodes[c + 1];
        double total = 0;
        for (int i = begin; i < end; ++i)
            total += e.blockCounts[i];
        for (int i = begin; i < end; ++i)
            price[i] = e.blockCounts[i] ? std::max(1.0, std::log2(total / e.blockCounts[i])) : 15.0;
    }
    for (const PendingSegment& s : e.segs)
        if (s.member == m)
            for (size_t i = s.opBegin; i < s.opEnd; ++i)
                bits += price[e.ops[i].symbol] + e.ops[i].extraBits;
    return bits + 8.0 * TailRoom;
}

MemberSnapshot TakeSnapshot(const Encoder& e)
{
    MemberSnapshot s;
    s.history = e.history;
    s.audio = e.audio;
    std::memcpy(s.recent, e.finder.recent, sizeof(s.recent));
    s.recentIndex = e.finder.recentIndex;
    s.opCount = e.ops.size();
    s.segCount = e.segs.size();
    s.blockCounts = e.blockCounts;
    s.blockAudio = e.blockAudio;
    s.blockChannels = e.blockChannels;
    s.blockBytes = e.blockBytes;
    s.closedCount = e.closedCount;
    s.view = e.view;
    return s;
}

// Takes the members from m on back out of the solid stream: the finder
// forgets their bytes, and the coder returns to where m began, or, when
// writing the pending block closed the member before m meanwhile, to just
// after that.
void RollBack(Encoder& e, uint32_t m, uint32_t last, const MemberSnapshot& s)
{
    DropSinceMark(e.finder);
    std::memcpy(e.finder.recent, s.recent, sizeof(s.recent));
    e.finder.recentIndex = s.recentIndex;
    e.history = s.history;
    e.audio = s.audio;
    if (e.closedCount != s.closedCount) {
        e.view = e.closeView;
        e.ops.clear();
        e.segs.clear();
        std::fill(e.blockCounts.begin(), e.blockCounts.end(), 0);
        e.blockBytes = 0;
    } else {
        e.view = s.view;
        e.ops.resize(s.opCount);
        e.segs.resize(s.segCount);
        e.blockCounts = s.blockCounts;
        e.blockAudio = s.blockAudio;
        e.blockChannels = s.blockChannels;
        e.blockBytes = s.blockBytes;
    }
    if (e.writing >= int64_t(m))
        e.writing = -1;
    for (uint32_t k = m; k <= last; ++k)
        std::vector<uint8_t>().swap(e.result->packed[k]);
}

void StartEncoder(Encoder& e, uint64_t streamBytes)
{
    StartMatchFinder(e.finder, streamBytes);
    // A block's symbols at most (one per byte), reserved once rather than doubled into.
    e.ops.reserve(size_t(std::min<uint64_t>(streamBytes, BlockBytesCap)) + SegmentBytes + 2 * LzMaxLength);
    e.history = {};
    ResetAudioCoder(e.audio);
    e.ops.clear();
    e.segs.clear();
    Clear(e.blockCounts);
    e.blockBytes = 0;
    e.view = DecoderView();
    e.writing = -1;
    e.hint = Hint::None;
    e.hintAge = 0;
    e.havePrices = false;
}

int EncodeSeparately(Encoder& e, const std::vector<StreamMember>& members, StreamResult& r)
{
    for (uint32_t m = 0; m < members.size(); ++m) {
        uint32_t size = members[m].size;
        r.stored[m] = 1;
        if (size == 0)
            continue;
        StartEncoder(e, size);
        // Packing is given up once it passes the member's size, checked after
        // every stretch; one block written (up to 15 bits a byte) may pass it
        // first. Room for that never grows by doubling, which would hold two
        // copies at once; pages never written cost nothing.
        r.packed[m].reserve(size_t(size) + 2 * BlockBytesCap + 4096);
        EncodeMember(e, m, size);
        if (e.failed)
            return 0;
        if (r.packed[m].size() <= size)
            FinishBlock(e);
        if (e.failed)
            return 0;
        if (r.packed[m].size() < size)
            r.stored[m] = 0;
        else
            std::vector<uint8_t>().swap(r.packed[m]);
        e.ops.clear();
        e.segs.clear();
    }
    return 1;
}

// Starts member m as one that may be taken out again.
void BeginTrial(Encoder& e, uint32_t m, MemberSnapshot& snapshot)
{
    snapshot = TakeSnapshot(e);
    MarkMemberStart(e.finder);
    e.trialFrom = m;
}

void Keep(StreamResult& r, uint32_t m, bool& anyPacked)
{
    r.stored[m] = 0;
    r.follower[m] = anyPacked ? 1 : 0;
    anyPacked = true;
}

// A member that does not pay is not taken out at once: the next member may
// match into it (a copy, say) and save more than it costs. If it does not,
// both go back out and only the next is coded again.
int EncodeSolid(Encoder& e, const std::vector<StreamMember>& members, StreamResult& r)
{
    uint64_t total = 0;
    for (const StreamMember& m : members)
        total += m.size;
    StartEncoder(e, total);
    bool anyPacked = false;
    int64_t tentative = -1;
    double tentativeLoss = 0;
    MemberSnapshot snapshot, tentativeSnapshot;
    for (uint32_t m = 0; m < members.size(); ++m) {
        if (members[m].size == 0)
            continue;
        if (tentative < 0)
            BeginTrial(e, m, snapshot);
        e.matchedIntoTentative = 0;
        EncodeMember(e, m, UINT64_MAX);
        if (e.failed)
            return 0;
        if (tentative >= 0) {
            e.tentativeBegin = e.tentativeEnd = 0;
            if (e.matchedIntoTentative * 6.0 > tentativeLoss) {
                // Both stay; this member can no longer be taken out on its own.
                Keep(r, uint32_t(tentative), anyPacked);
                Keep(r, m, anyPacked);
                tentative = -1;
                e.trialFrom = INT64_MAX;
                continue;
            }
            RollBack(e, uint32_t(tentative), m, tentativeSnapshot);
            tentative = -1;
            BeginTrial(e, m, snapshot);
            EncodeMember(e, m, UINT64_MAX);
            if (e.failed)
                return 0;
        }
        double loss = MemberBits(e, m) - 8.0 * members[m].size;
        if (loss > 0) {
            tentative = m;
            tentativeLoss = loss;
            tentativeSnapshot = snapshot;
            e.tentativeEnd = e.finder.base + e.finder.fill;
            e.tentativeBegin = e.tentativeEnd - members[m].size;
        } else {
            Keep(r, m, anyPacked);
            e.trialFrom = INT64_MAX;
        }
    }
    if (tentative >= 0)
        RollBack(e, uint32_t(tentative), uint32_t(members.size() - 1), tentativeSnapshot);
    FinishBlock(e);
    return e.failed ? 0 : 1;
}

}  // namespace

int EncodeMembers(const std::vector<StreamMember>& members, int level, bool solid, StreamResult& result)
{
    result.packed.assign(members.size(), {});
    result.stored.assign(members.size(), 1);
    result.follower.assign(members.size(), 0);
    result.peakWorkBytes = 0;
    Encoder e;
    e.members = &members;
    e.result = &result;
    e.level = level;
    return solid ? EncodeSolid(e, members, result) : EncodeSeparately(e, members, result);
}
