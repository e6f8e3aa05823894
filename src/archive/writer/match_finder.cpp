// LZ77 parse over the 1 MiB window with hash buckets and lazy matching, fed through a sliding buffer.
#include "archive/writer/match_finder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int HashBits = 16;
constexpr uint32_t EntryPosMask = 0x00FFFFFF;
constexpr uint32_t EntryCheckMask = 0xFF000000;

struct LevelParams {
    int chainDepth;  // candidates looked at, newest first
    uint32_t goodLength;  // a match this long cuts the rest of the search to a quarter
    uint32_t niceLength;  // stop searching once a match is this long
    uint32_t lazyLimit;   // look one byte ahead only for matches shorter than this
    bool walkWhole = false;  // a run of candidates that do not match never ends the walk
};

// Index = level 1..5; level 0 never parses (stored).
const LevelParams Levels[6] = {
    {0, 0, 0, 0}, {8, 8, 32, 0}, {32, 16, 64, 16}, {128, 64, 257, 257}, {256, 64, 257, 257}, {256, 257, 257, 257},
};

// A literal's typical price, a repeat-distance match's price before its
// length bits, and a new match's price before its distance bits.
constexpr int LiteralBits = 6;
constexpr int RepeatBits = 10;
constexpr int MatchBaseBits = 13;
constexpr int ShortBaseBits = 8;

// Matches at least this long enter the tables only with their first and last
// LongMatchEdge positions.
constexpr uint32_t LongMatch = 64;
constexpr uint32_t LongMatchEdge = 16;

struct Match {
    uint32_t length;
    uint32_t distance;
};

uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HashBits);
}

uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - HashBits); }

// The chains link positions of equal five-byte prefixes: a deep search is
// spent on candidates that already give five bytes.
uint32_t Hash5(const uint8_t* p)
{
    uint32_t v = Load32(p) ^ (uint32_t(p[4]) << 11) ^ (uint32_t(p[4]) >> 3);
    return (v * 2246822519u) >> (32 - HashBits);
}

// Eight bits over six bytes, independent of Hash5's bits: equal checks are
// needed for a candidate to match six bytes or more.
uint32_t Check6(const uint8_t* p)
{
    uint32_t v = Load32(p) ^ (uint32_t(p[4]) << 13) ^ (uint32_t(p[5]) << 22) ^ (uint32_t(p[5]) << 3);
    return (v * 0x85EBCA6Bu) & EntryCheckMask;
}

uint32_t Pair(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    // Eight bytes at a time; the first differing byte is the lowest set byte of
    // the XOR on a little-endian host, found by counting trailing zeros.
    uint32_t n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + uint32_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
#endif
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Bytes length-3 .. length agree in both places.
bool SameTail(const uint8_t* a, const uint8_t* b, uint32_t length)
{
    uint32_t x, y;
    std::memcpy(&x, a + length - 3, 4);
    std::memcpy(&y, b + length - 3, 4);
    return x == y;
}

// Positions from the insertion point up to (not including) upTo enter the
// tables while five bytes are there to hash; the rest wait for more bytes.
// bucketsOnly: the short-match heads are left as they are (stale entries are
// checked against the bytes like any other).
void InsertUpTo(MatchFinder& f, uint32_t upTo, uint32_t end, bool bucketsOnly = false)
{
    const uint8_t* data = f.buffer.data();
    uint32_t p = f.inserted;
    for (; p < upTo && p + 5 < end; ++p) {
        // Matches of three and four bytes come from the latest position alone.
        uint32_t b = Hash5(data + p) >> f.bucketShift;
        uint32_t slot = f.bucketFill[b]++ & (BucketSlots - 1);
        f.buckets[size_t(b) * BucketSlots + slot] = (p + 1) | Check6(data + p);
        if (bucketsOnly)
            continue;
        f.head4[Hash4(data + p)] = p + 1;
        f.head3[Hash3(data + p)] = p + 1;
        f.pairHead[Pair(data + p)] = p + 1;
    }
    f.inserted = p;
}

// Rough price in bits of a match against its literals, used to rank
// candidates: a few more bytes far away can cost more than they save.
int DistanceBitsOf(uint32_t distance)
{
    return distance < 5 ? 0 : 30 - __builtin_clz(distance - 1);
}

// Two-byte matches have codes of their own that carry the distance, up to 256.
int ShortMatchBits(uint32_t distance)
{
    uint32_t v = distance - 1;
    int code = 0;
    while (code < 7 && ShortDistanceBase[code + 1] <= v)
        ++code;
    return ShortBaseBits + ShortDistanceBits[code];
}

int Score(uint32_t length, uint32_t distance)
{
    if (length == 2)
        return 2 * LiteralBits - ShortMatchBits(distance);
    return int(length) * LiteralBits - (MatchBaseBits + DistanceBitsOf(distance));
}

bool WorthCoding(uint32_t length, uint32_t distance)
{
    return length >= MinCodableLength(distance) && Score(length, distance) > 0;
}

int RepeatScore(uint32_t length) { return int(length) * LiteralBits - RepeatBits; }

// The best match at pos whose score beats floorScore (a match the caller
// already holds), or length 0. A match that beats it is longer than
// floorLength, so candidates that are not are passed over unread.
Match FindMatch(const MatchFinder& f, uint32_t pos, uint32_t end, const LevelParams& lp, int floorScore,
                uint32_t floorLength)
{
    const uint8_t* data = f.buffer.data();
    Match best = {0, 0};
    int bestScore = floorScore;
    uint32_t limit = std::min<uint32_t>(LzMaxLength, end - pos);
    if (limit < 2)
        return best;
    // Repeat distances first: the stream codes them without distance bits.
    uint32_t repLength = 0, repDistance = 0;
    for (int k = 1; k <= 4; ++k) {
        uint32_t d = f.recent[(f.recentIndex - k) & 3];
        if (d == 0 || d > pos || d > MaxMatchDistance)
            continue;
        uint32_t n = CommonLength(data + pos, data + pos - d, limit);
        if (n > repLength && n >= MinCodableLength(d)) {
            repLength = n;
            repDistance = d;
        }
    }
    // A long repeat is as good as the search gets: stop before the chains.
    if (repLength >= lp.niceLength || repLength == limit) {
        if (RepeatScore(repLength) > bestScore)
            best = {repLength, repDistance};
        return best;
    }
    if (limit >= 6) {
        uint32_t check = Check6(data + pos);
        uint32_t b = Hash5(data + pos) >> f.bucketShift;
        const uint32_t* bucket = f.buckets.data() + size_t(b) * BucketSlots;
        uint32_t newest = f.bucketFill[b];
        int depth = std::min<int>(lp.chainDepth, BucketSlots);
        int maxGain = int(limit) * LiteralBits - MatchBaseBits;
        int misses = 0, missLimit = lp.walkWhole ? depth : depth / 4;  // ends a walk that finds nothing
        // Newest first, so distances grow along the walk; the entries of one
        // bucket lie side by side, a few cache lines for the whole walk.
        for (int i = 1; i <= depth; ++i) {
            uint32_t entry = bucket[(newest - i) & (BucketSlots - 1)];
            if (entry == 0)
                break;
            uint32_t c = (entry & EntryPosMask) - 1;
            if (c >= pos)
                continue;  // an entry left behind by bytes taken back out
            uint32_t d = pos - c;
            if (d > MaxMatchDistance)
                break;
            // Farther candidates only cost more: stop when even a match to the
            // limit could not beat what is held.
            if (maxGain - DistanceBitsOf(d) <= bestScore)
                break;
            // The buckets serve matches of six bytes or more (shorter ones come
            // from the newest four-byte position): a candidate must share six
            // bytes, so its check bits must agree; only then are its bytes read.
            uint32_t need = std::max(best.length, floorLength);
            if ((entry & EntryCheckMask) != check) {
                // Nothing but other sequences sharing the bucket so far: what
                // this hash has had lately is not what is here.
                if (best.length == 0 && ++misses > missLimit)
                    break;
                continue;
            }
            if (need >= 4 && !SameTail(data + c, data + pos, need))
                continue;
            uint32_t n = CommonLength(data + pos, data + c, limit);
            if (n > best.length && WorthCoding(n, d) && Score(n, d) > bestScore) {
                if (best.length < lp.goodLength && n >= lp.goodLength)
                    depth = std::max(i, depth / 4);
                best = {n, d};
                bestScore = Score(n, d);
                if (n >= lp.niceLength || n == limit)
                    break;
            }
        }
    }
    if (best.length == 0 && limit >= 4) {
        // Distances first: a short match far away is not worth reading.
        uint32_t cand = f.head4[Hash4(data + pos)];
        uint32_t d = pos - (cand - 1);
        if (cand != 0 && cand - 1 < pos && d <= MaxMatchDistance &&
            (WorthCoding(4, d) || (limit > 4 && WorthCoding(limit, d)))) {
            uint32_t n = CommonLength(data + pos, data + cand - 1, limit);
            if (n >= 4 && WorthCoding(n, d) && Score(n, d) > bestScore) {
                best = {n, d};
                bestScore = Score(n, d);
            }
        }
    }
    if (best.length == 0 && limit >= 3) {
        uint32_t cand = f.head3[Hash3(data + pos)];
        if (cand != 0 && cand - 1 < pos && WorthCoding(3, pos - (cand - 1))) {
            uint32_t d = pos - (cand - 1);
            uint32_t n = std::min<uint32_t>(CommonLength(data + pos, data + cand - 1, limit), 3);
            if (n == 3 && WorthCoding(n, d) && Score(n, d) > bestScore) {
                best = {3, d};
                bestScore = Score(3, d);
            }
        }
    }
    if (best.length == 0) {
        uint32_t cand = f.pairHead[Pair(data + pos)];
        if (cand != 0 && cand - 1 < pos) {
            uint32_t d = pos - (cand - 1);
            if (WorthCoding(2, d) && Score(2, d) > bestScore && CommonLength(data + pos, data + cand - 1, 2) == 2) {
                best = {2, d};
                bestScore = Score(2, d);
            }
        }
    }
    // A repeat distance costs no distance bits.
    if (repLength >= 2 && RepeatScore(repLength) > bestScore)
        best = {repLength, repDistance};
    return best;
}

void PushLiteral(std::vector<LzToken>& tokens, uint8_t value) { tokens.push_back({0, 0, value}); }

void PushMatch(MatchFinder& f, std::vector<LzToken>& tokens, const Match& m)
{
    tokens.push_back({m.distance, uint16_t(m.length), 0});
    f.recent[f.recentIndex & 3] = m.distance;
    f.recentIndex++;
}

uint32_t Rebase(uint32_t v, uint32_t shift) { return v > shift ? v - shift : 0; }

uint32_t RebaseEntry(uint32_t e, uint32_t shift)
{
    uint32_t p = e & EntryPosMask;
    return p > shift ? (p - shift) | (e & EntryCheckMask) : 0;
}

// Moves the buffer down, keeping the window behind the parse position.
void Slide(MatchFinder& f)
{
    uint32_t keepFrom = std::min(f.pos, f.inserted);
    keepFrom = keepFrom > WindowSize ? keepFrom - WindowSize : 0;
    uint32_t shift = keepFrom & ~(WindowSize - 1);
    if (shift == 0)
        return;
    if (!f.markLost && f.markStart < shift) {
        // The window before a member that may yet be taken out.
        uint32_t from = f.markStart > WindowSize ? f.markStart - WindowSize : 0;
        f.markHistory.assign(f.buffer.begin() + from, f.buffer.begin() + f.markStart);
        f.markLost = true;
    }
    std::memmove(f.buffer.data(), f.buffer.data() + shift, f.fill - shift);
    f.base += shift;
    f.fill -= shift;
    f.pos -= shift;
    f.inserted -= shift;
    if (!f.markLost)
        f.markStart -= shift;
    for (uint32_t& e : f.buckets)
        e = RebaseEntry(e, shift);
    for (uint32_t& v : f.head4)
        v = Rebase(v, shift);
    for (uint32_t& v : f.head3)
        v = Rebase(v, shift);
    for (uint32_t& v : f.pairHead)
        v = Rebase(v, shift);
}

void ClearTables(MatchFinder& f)
{
    std::fill(f.buckets.begin(), f.buckets.end(), 0);
    std::fill(f.bucketFill.begin(), f.bucketFill.end(), 0);
    std::fill(f.head4.begin(), f.head4.end(), 0);
    std::fill(f.head3.begin(), f.head3.end(), 0);
    std::fill(f.pairHead.begin(), f.pairHead.end(), 0);
}

}  // namespace

uint32_t MinCodableLength(uint32_t distance)
{
    if (distance <= 256)
        return 2;
    return 3 + (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
}

void StartMatchFinder(MatchFinder& f, uint64_t streamBytes)
{
    // About one bucket per 64 bytes of the stream, at most 2^14 of them (8 MiB).
    int bucketBits = 6;
    while (bucketBits < 14 && (uint64_t(1) << (bucketBits + 6)) < streamBytes)
        ++bucketBits;
    uint32_t bufferBytes = uint32_t(std::min<uint64_t>(FinderBufferBytes, std::max<uint64_t>(streamBytes, 1)));
    f.buffer.assign(bufferBytes, 0);  // a finder used again keeps its memory
    f.fill = f.pos = f.inserted = 0;
    f.bucketShift = uint32_t(HashBits - bucketBits);
    f.buckets.assign(size_t(BucketSlots) << bucketBits, 0);
    f.bucketFill.assign(size_t(1) << bucketBits, 0);
    f.head4.assign(size_t(1) << HashBits, 0);
    f.head3.assign(size_t(1) << HashBits, 0);
    f.pairHead.assign(65536, 0);
    std::fill(f.recent, f.recent + 4, 0);
    f.recentIndex = 0;
    f.base = 0;
    f.markStart = 0;
    f.markOffset = 0;
    f.markLost = false;
    f.markHistory.clear();
}

uint32_t FeedFinder(MatchFinder& f, const uint8_t* bytes, uint32_t n)
{
    uint32_t capacity = uint32_t(f.buffer.size());
    if (f.fill + uint64_t(n) > capacity)
        Slide(f);
    uint32_t take = std::min(n, capacity - f.fill);
    if (take > 0)
        std::memcpy(f.buffer.data() + f.fill, bytes, take);
    f.fill += take;
    return take;
}

void ParseRange(MatchFinder& f, uint32_t stopAt, uint32_t end, int level, std::vector<LzToken>& tokens)
{
    const LevelParams& lp = Levels[std::clamp(level, 1, 5)];
    const uint8_t* data = f.buffer.data();
    uint32_t pos = f.pos;
    bool haveNext = false;
    Match next = {0, 0};
    while (pos < stopAt && pos < end) {
        InsertUpTo(f, pos, end);
        Match m = haveNext ? next : FindMatch(f, pos, end, lp, 0, 0);
        haveNext = false;
        if (m.length == 0) {
            PushLiteral(tokens, data[pos++]);
            continue;
        }
        if (m.length < lp.lazyLimit && pos + 1 < end) {
            InsertUpTo(f, pos + 1, end);
            // The byte ahead must beat the match held, as the stream would price it.
            bool isRepeat = false;
            for (int k = 1; k <= 4; ++k)
                isRepeat = isRepeat || f.recent[(f.recentIndex - k) & 3] == m.distance;
            int held = isRepeat ? RepeatScore(m.length) : Score(m.length, m.distance);
            // Whatever the distances, a match beats it only if it is at most
            // three bytes shorter (distance prices differ by under 20 bits).
            uint32_t floorLength = m.length > 4 ? m.length - 4 : 0;
            next = FindMatch(f, pos + 1, end, lp, held, floorLength);
            if (next.length > 0) {
                haveNext = true;
                PushLiteral(tokens, data[pos++]);
                continue;
            }
        }
        PushMatch(f, tokens, m);
        if (m.length >= LongMatch) {
            // The middle of a long match adds little but costs a table write
            // per byte (a run of one byte would be all middle).
            InsertUpTo(f, pos + LongMatchEdge, end);
            f.inserted = std::max(f.inserted, pos + m.length - LongMatchEdge);
        }
        pos += m.length;
    }
    f.pos = pos;
}

namespace {

struct LengthCodes {
    uint8_t code[256];  // coded length value -> length code
};

LengthCodes BuildLengthCodes()
{
    LengthCodes t = {};
    for (int k = 0; k < 28; ++k)
        for (int v = LengthBase[k]; v < LengthBase[k] + (1 << LengthBits[k]) && v < 256; ++v)
            t.code[v] = uint8_t(k);
    return t;
}

const LengthCodes LengthLookup = BuildLengthCodes();

int DistanceCodeOf(uint32_t value)
{
    return int(std::upper_bound(DistanceBase, DistanceBase + DistanceTableSize, value) - DistanceBase) - 1;
}

int ShortCodeOf(uint32_t value)
{
    int code = 0;
    while (code < 7 && ShortDistanceBase[code + 1] <= value)
        ++code;
    return code;
}

// Offers every codable length of a match at from to the positions it reaches.
void RelaxMatch(ParseStep* steps, uint32_t from, uint32_t length, uint32_t distance, const ParsePrices& p)
{
    float base = steps[from].cost;
    if (distance <= 256 && length >= 2) {
        int k = ShortCodeOf(distance - 1);
        float c = base + p.shortMatch[k] + ShortDistanceBits[k];
        if (c < steps[from + 2].cost)
            steps[from + 2] = {c, distance, 2};
    }
    if (length < 3)
        return;
    uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
    int d = DistanceCodeOf(distance - 1);
    float far = base + p.distance[d] + DistanceBits[d];
    for (uint32_t l = std::max<uint32_t>(3, MinCodableLength(distance)); l <= length; ++l) {
        int k = LengthLookup.code[l - bonus - 3];
        float c = far + p.longLength[k] + LengthBits[k];
        if (c < steps[from + l].cost)
            steps[from + l] = {c, distance, uint16_t(l)};
    }
}

}  // namespace

void PricedParseRange(MatchFinder& f, uint32_t stopAt, uint32_t end, int level, const ParsePrices& prices,
                      std::vector<LzToken>& tokens)
{
    const LevelParams& lp = Levels[std::clamp(level, 1, 5)];
    const uint8_t* data = f.buffer.data();
    uint32_t begin = f.pos;
    if (begin >= stopAt)
        return;
    uint32_t n = stopAt - begin;
    f.steps.assign(size_t(n) + 1, {1e30f, 0, 0});
    ParseStep* steps = f.steps.data();
    steps[0].cost = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t pos = begin + i;
        float lit = steps[i].cost + prices.literal[data[pos]];
        if (lit < steps[i + 1].cost)
            steps[i + 1] = {lit, 0, 1};
        InsertUpTo(f, pos, end);
        Match m = FindMatch(f, pos, std::min(end, stopAt), lp, 0, 0);
        if (m.length >= LongMatch) {
            // A long match is taken as it is: the bytes inside it are not searched.
            RelaxMatch(steps, i, m.length, m.distance, prices);
            InsertUpTo(f, pos + LongMatchEdge, end);
            f.inserted = std::max(f.inserted, pos + m.length - LongMatchEdge);
            i += m.length;
            continue;
        }
        if (m.length >= 2)
            RelaxMatch(steps, i, m.length, m.distance, prices);
        ++i;
    }
    // Walk back from the end, then emit forward.
    size_t first = tokens.size();
    for (uint32_t i = n; i > 0;) {
        const ParseStep& s = steps[i];
        if (s.distance == 0) {
            tokens.push_back({0, 0, data[begin + i - 1]});
            i -= 1;
        } else {
            tokens.push_back({s.distance, s.length, 0});
            i -= s.length;
        }
    }
    std::reverse(tokens.begin() + first, tokens.end());
    for (size_t t = first; t < tokens.size(); ++t)
        if (tokens[t].length > 0) {
            f.recent[f.recentIndex & 3] = tokens[t].distance;
            f.recentIndex++;
        }
    f.pos = stopAt;
}

void SparseParseRange(MatchFinder& f, uint32_t stopAt, uint32_t end, int level, uint32_t stride,
                      std::vector<LzToken>& tokens)
{
    // Few positions are searched: each walks its whole bucket, or a copy far
    // back behind other entries would be found too late.
    LevelParams lp = Levels[std::clamp(level, 1, 5)];
    lp.walkWhole = true;
    lp.chainDepth = std::max<int>(lp.chainDepth, BucketSlots);
    const uint8_t* data = f.buffer.data();
    uint32_t pos = f.pos;
    size_t first = tokens.size();
    uint32_t lastMatchEnd = pos;  // no stretching back over a match or before this call
    while (pos < stopAt && pos < end) {
        // Short matches do not pay in noise: only the buckets are kept.
        InsertUpTo(f, pos, end, true);
        // Right after a match too: a copy usually goes on past the longest length a match codes.
        bool search = pos % stride == 0 || (pos == lastMatchEnd && tokens.size() > first);
        Match m = search ? FindMatch(f, pos, end, lp, 0, 0) : Match{0, 0};
        if (m.length == 0) {
            PushLiteral(tokens, data[pos++]);
            continue;
        }
        while (tokens.size() > first && pos > lastMatchEnd && pos - 1 >= m.distance &&
               m.length < LzMaxLength && data[pos - 1] == data[pos - 1 - m.distance]) {
            tokens.pop_back();
            --pos;
            ++m.length;
        }
        PushMatch(f, tokens, m);
        if (m.length >= LongMatch) {
            InsertUpTo(f, pos + LongMatchEdge, end);
            f.inserted = std::max(f.inserted, pos + m.length - LongMatchEdge);
        }
        pos += m.length;
        lastMatchEnd = pos;
    }
    f.pos = pos;
}

void SkipRange(MatchFinder& f, uint32_t end)
{
    InsertUpTo(f, f.pos, f.fill);
    f.pos = end;
    f.inserted = std::max(f.inserted, end);
}

void MarkMemberStart(MatchFinder& f)
{
    f.markStart = f.fill;
    f.markOffset = f.base + f.fill;
    f.markLost = false;
    f.markHistory.clear();
}

void DropSinceMark(MatchFinder& f)
{
    if (!f.markLost) {
        f.fill = f.pos = f.markStart;
        f.inserted = std::min(f.inserted, f.markStart);
        return;
    }
    // A slide moved the member's start out: start over from the window before it.
    uint32_t h = uint32_t(f.markHistory.size());
    if (h > 0)  // an empty history may have no storage at all
        std::memcpy(f.buffer.data(), f.markHistory.data(), h);
    f.fill = f.pos = h;
    f.base = f.markOffset - h;
    ClearTables(f);
    f.inserted = 0;
    InsertUpTo(f, h, h);
    f.markHistory.clear();
    f.markLost = false;
    f.markStart = h;
}

uint64_t FinderBytes(const MatchFinder& f)
{
    return f.buffer.capacity() + f.markHistory.capacity() + sizeof(ParseStep) * f.steps.capacity() +
           f.bucketFill.capacity() +
           4 * uint64_t(f.buckets.capacity() + f.head4.capacity() + f.head3.capacity() + f.pairHead.capacity());
}
