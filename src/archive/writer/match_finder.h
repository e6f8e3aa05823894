// LZ77 parse over the 1 MiB window with hash buckets and lazy matching, fed through a sliding buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/rar20_tables.h"

constexpr uint32_t MaxMatchDistance = WindowSize - 1;
constexpr uint32_t LzMaxLength = 257;  // codable at every distance, with or without bonus
// The finder holds the stream in a buffer of this many bytes at most: the
// window behind the parse position and the bytes ahead of it. Buffer
// positions stay below 2^24, which leaves the top byte of every chain entry
// for check bits.
constexpr uint32_t FinderBufferBytes = 4 * WindowSize;
// Candidates kept per hash bucket, side by side in memory.
constexpr uint32_t BucketSlots = 128;

// One parse step: a literal (length 0) or a match of length >= 2.
struct LzToken {
    uint32_t distance;
    uint16_t length;
    uint8_t literal;
};

// Prices in bits of the stream's symbols, for a parse that weighs its choices.
struct ParsePrices {
    float literal[256];
    float longLength[28];  // length codes of a new match (main symbols 270 on)
    float shortMatch[8];   // two-byte matches (main symbols 261 on)
    float distance[48];
};

// A step of the priced parse: the cheapest way found to reach a position.
struct ParseStep {
    float cost;
    uint32_t distance;  // 0: reached by a literal
    uint16_t length;
};

struct MatchFinder {
    std::vector<uint8_t> buffer;  // the stream's bytes from some point on; capacity fixed at start
    uint32_t fill = 0;            // bytes of buffer in use
    uint32_t pos = 0;             // next position to parse
    uint32_t inserted = 0;        // positions below this are in the chains (or were skipped on purpose)
    // Entries: position + 1 in the low 24 bits, check bits of the bytes there
    // in the top 8, so most candidates that cannot be longer are passed over
    // without touching their bytes.
    std::vector<uint32_t> buckets;     // hash of five bytes -> the newest BucketSlots entries, a ring
    std::vector<uint8_t> bucketFill;   // per bucket: entries ever put in, modulo 256 (the ring's next slot)
    uint32_t bucketShift = 0;          // hash bits dropped to index the buckets
    std::vector<uint32_t> head4;     // hash of four bytes -> newest position + 1
    std::vector<uint32_t> head3;     // hash of three bytes -> newest position + 1
    std::vector<uint32_t> pairHead;  // two bytes -> newest position + 1, for short matches
    uint32_t recent[4] = {};  // the parse's own guess of the decoder's distance ring
    uint32_t recentIndex = 0;
    // Solid streams may take a member back out: where it began, and the window
    // before it when a slide has moved that out of the buffer.
    uint64_t base = 0;  // stream offset of buffer[0] (of the bytes fed and not taken out)
    uint32_t markStart = 0;
    uint64_t markOffset = 0;  // stream offset of the mark
    bool markLost = false;
    std::vector<uint8_t> markHistory;
    std::vector<ParseStep> steps;  // scratch of the priced parse, one per position of a stretch
};

// streamBytes: the whole stream's size; buffer and chains need no more than
// that, which keeps small members cheap.
void StartMatchFinder(MatchFinder& finder, uint64_t streamBytes);

// Appends up to n bytes of the stream, sliding the buffer first when it is
// full (never dropping bytes at or after the parse position's window).
// Returns how many were taken.
uint32_t FeedFinder(MatchFinder& finder, const uint8_t* bytes, uint32_t n);

// Parses from the finder's position while it is below stopAt, with matches
// reaching at most to end (end <= fill). Leaves the position after the last token.
void ParseRange(MatchFinder& finder, uint32_t stopAt, uint32_t end, int level, std::vector<LzToken>& tokens);

// Like ParseRange, but chooses among literals and every codable length of
// the match found at each position by the prices (a shortest path through
// the stretch); ends exactly at stopAt.
void PricedParseRange(MatchFinder& finder, uint32_t stopAt, uint32_t end, int level, const ParsePrices& prices,
                      std::vector<LzToken>& tokens);

// For stretches that look like noise: every position enters the tables, but
// only every stride-th is searched, and a match found is stretched back over
// the literals before it. Matches of about twice the stride or more (a copy
// of earlier bytes) are still found at a fraction of the search's cost.
void SparseParseRange(MatchFinder& finder, uint32_t stopAt, uint32_t end, int level, uint32_t stride,
                      std::vector<LzToken>& tokens);

// Moves the position to end without parsing (bytes coded another way); their
// positions do not enter the chains.
void SkipRange(MatchFinder& finder, uint32_t end);

// Remembers the current position as the start of a member that may be taken out.
void MarkMemberStart(MatchFinder& finder);
// Takes the bytes since the mark back out, as if they had never been fed.
// Chain entries into them are left behind; every candidate is checked against
// the bytes it points at, so they only cost a failed comparison.
void DropSinceMark(MatchFinder& finder);

// Smallest length the stream can code at this distance (the decoder adds
// length bonuses for far distances).
uint32_t MinCodableLength(uint32_t distance);

// Bytes the finder holds in its tables and buffer.
uint64_t FinderBytes(const MatchFinder& finder);
