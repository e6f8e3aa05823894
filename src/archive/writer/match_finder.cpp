// LZ77 parse over the 1 MiB window with hash chains and lazy matching.
#include "archive/writer/match_finder.h"

#include <algorithm>

namespace {

constexpr int HashBits = 16;

struct LevelParams {
    int chainDepth;
    uint32_t niceLength;  // stop searching once a match is this long
    bool lazy;
};

// Index = level 1..5; level 0 never parses (stored).
const LevelParams Levels[6] = {
    {0, 0, false}, {8, 32, false}, {24, 64, true}, {64, 128, true}, {192, 257, true}, {1024, 257, true},
};

struct Match {
    uint32_t length;
    uint32_t distance;
};

uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HashBits);
}

uint32_t Pair(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Positions from the finder's insertion point up to (not including) upTo enter
// the chains; the last two bytes of the range have no full hash.
void InsertUpTo(MatchFinder& f, const uint8_t* data, uint32_t upTo, uint32_t end)
{
    for (uint32_t p = f.inserted; p < upTo; ++p) {
        if (p + 2 < end) {
            uint32_t h = Hash3(data + p);
            f.chain[p & f.chainMask] = f.head[h];
            f.head[h] = p + 1;
        }
        if (p + 1 < end)
            f.pairHead[Pair(data + p)] = p + 1;
    }
    f.inserted = std::max(f.inserted, upTo);
}

// Lengths worth more than their literals: three bytes only when near,
// two bytes only when very near.
bool WorthCoding(uint32_t length, uint32_t distance)
{
    if (length < MinCodableLength(distance))
        return false;
    if (length == 2)
        return distance <= 64;
    if (length == 3)
        return distance <= 4096;
    return true;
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
    if (limit >= 3) {
        uint32_t cand = f.head[Hash3(data + pos)];
        int depth = lp.chainDepth;
        while (cand != 0 && depth-- > 0) {
            uint32_t c = cand - 1;
            uint32_t d = pos - c;
            if (d > MaxMatchDistance)
                break;
            // Only a candidate that also matches one byte further can be longer.
            if (best.length == 0 || data[c + best.length] == data[pos + best.length]) {
                uint32_t n = CommonLength(data + pos, data + c, limit);
                if (n > best.length && WorthCoding(n, d)) {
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
    if (best.length == 0) {
        uint32_t cand = f.pairHead[Pair(data + pos)];
        if (cand != 0 && pos - (cand - 1) <= 64 && data[pos] == data[cand - 1])
            best = {2, pos - (cand - 1)};
    }
    // A repeat distance nearly as long as the best match is cheaper to code.
    if (repLength >= 2 && repLength + (best.distance > 1024 ? 1 : 0) >= best.length)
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
        if (lp.lazy && m.length < lp.niceLength && pos + 1 < end) {
            InsertUpTo(f, data, pos + 1, end);
            next = FindMatch(f, data, pos + 1, end, lp);
            haveNext = true;
            if (next.length > m.length) {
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
