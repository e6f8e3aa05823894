// LZ77 parse over the 1 MiB window with hash chains and lazy matching.
#include "archive/writer/match_finder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int HashBits = 16;

struct LevelParams {
    int chainDepth;
    uint32_t goodLength;  // a match this long cuts the rest of the search to a quarter
    uint32_t niceLength;  // stop searching once a match is this long
    uint32_t lazyLimit;   // look one byte ahead only for matches shorter than this
};

// Index = level 1..5; level 0 never parses (stored).
const LevelParams Levels[6] = {
    {0, 0, 0, 0}, {8, 8, 32, 0}, {32, 16, 64, 16}, {128, 32, 128, 128}, {512, 64, 257, 257}, {2048, 257, 257, 257},
};

// A literal's typical price, a repeat-distance match's price before its
// length bits, and a new match's price before its distance bits.
constexpr int LiteralBits = 6;
constexpr int RepeatBits = 10;
constexpr int MatchBaseBits = 13;
constexpr int ShortBaseBits = 8;

struct Match {
    uint32_t length;
    uint32_t distance;
};

uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HashBits);
}

uint32_t Hash4(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return (v * 2654435761u) >> (32 - HashBits);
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

// Positions from the finder's insertion point up to (not including) upTo enter
// the chains; the last two bytes of the range have no full hash.
void InsertUpTo(MatchFinder& f, const uint8_t* data, uint32_t upTo, uint32_t end)
{
    for (uint32_t p = f.inserted; p < upTo; ++p) {
        // The chains link four-byte prefixes, so a deep search is spent on
        // candidates that can give more than three bytes; three-byte matches
        // come from the latest position alone.
        if (p + 3 < end) {
            uint32_t h = Hash4(data + p);
            f.chain[p & f.chainMask] = f.head[h];
            f.head[h] = p + 1;
        }
        if (p + 2 < end)
            f.head3[Hash3(data + p)] = p + 1;
        if (p + 1 < end)
            f.pairHead[Pair(data + p)] = p + 1;
    }
    f.inserted = std::max(f.inserted, upTo);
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

Match FindMatch(const MatchFinder& f, const uint8_t* data, uint32_t pos, uint32_t end, const LevelParams& lp)
{
    Match best = {0, 0};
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
    if (limit >= 4) {
        uint32_t cand = f.head[Hash4(data + pos)];
        int depth = lp.chainDepth;
        while (cand != 0 && depth-- > 0) {
            uint32_t c = cand - 1;
            uint32_t d = pos - c;
            if (d > MaxMatchDistance)
                break;
            // Only a candidate that also matches the bytes up to one further
            // can be longer; four of them are compared at once.
            if (best.length < 4 || SameTail(data + c, data + pos, best.length)) {
                uint32_t n = CommonLength(data + pos, data + c, limit);
                bool better = best.length == 0 || Score(n, d) > Score(best.length, best.distance);
                if (n > best.length && WorthCoding(n, d) && better) {
                    if (best.length < lp.goodLength && n >= lp.goodLength)
                        depth /= 4;
                    best = {n, d};
                    if (n >= lp.niceLength || n == limit)
                        break;
                }
            }
            uint32_t prev = f.chain[c & f.chainMask];
            if (prev == 0 || prev - 1 >= c)
                break;  // the slot was reused by a newer position
            cand = prev;
        }
    }
    if (best.length == 0 && limit >= 3) {
        uint32_t cand = f.head3[Hash3(data + pos)];
        if (cand != 0 && pos - (cand - 1) <= MaxMatchDistance) {
            uint32_t n = std::min<uint32_t>(CommonLength(data + pos, data + cand - 1, limit), 3);
            if (n == 3 && WorthCoding(n, pos - (cand - 1)))
                best = {3, pos - (cand - 1)};
        }
    }
    if (best.length == 0) {
        uint32_t cand = f.pairHead[Pair(data + pos)];
        if (cand != 0 && WorthCoding(2, pos - (cand - 1)))
            best = {2, pos - (cand - 1)};
    }
    // A repeat distance costs no distance bits.
    int repScore = int(repLength) * LiteralBits - RepeatBits;
    if (repLength >= 2 && (best.length == 0 || repScore > Score(best.length, best.distance)))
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

}  // namespace

uint32_t MinCodableLength(uint32_t distance)
{
    if (distance <= 256)
        return 2;
    return 3 + (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
}

void StartMatchFinder(MatchFinder& finder, uint32_t streamBytes)
{
    uint32_t slots = 1024;
    while (slots < WindowSize && slots < streamBytes)
        slots <<= 1;
    finder.head.assign(size_t(1) << HashBits, 0);
    finder.head3.assign(size_t(1) << HashBits, 0);
    finder.chain.assign(slots, 0);
    finder.chainMask = slots - 1;
    finder.pairHead.assign(65536, 0);
    finder.inserted = 0;
    std::fill(finder.recent, finder.recent + 4, 0);
    finder.recentIndex = 0;
}

void ParseRange(MatchFinder& f, const uint8_t* data, uint32_t begin, uint32_t end, int level,
                std::vector<LzToken>& tokens)
{
    const LevelParams& lp = Levels[std::clamp(level, 1, 5)];
    f.inserted = std::max(f.inserted, begin);
    uint32_t pos = begin;
    bool haveNext = false;
    Match next = {0, 0};
    while (pos < end) {
        InsertUpTo(f, data, pos, end);
        Match m = haveNext ? next : FindMatch(f, data, pos, end, lp);
        haveNext = false;
        if (m.length == 0) {
            PushLiteral(tokens, data[pos++]);
            continue;
        }
        if (m.length < lp.lazyLimit && pos + 1 < end) {
            InsertUpTo(f, data, pos + 1, end);
            next = FindMatch(f, data, pos + 1, end, lp);
            haveNext = true;
            if (next.length > 0 && Score(next.length, next.distance) > Score(m.length, m.distance)) {
                PushLiteral(tokens, data[pos++]);
                continue;
            }
        }
        haveNext = false;
        PushMatch(f, tokens, m);
        pos += m.length;
    }
    InsertUpTo(f, data, end, end);
}
