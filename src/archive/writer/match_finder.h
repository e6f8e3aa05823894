// LZ77 parse over the 1 MiB window with hash chains and lazy matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/rar20_tables.h"

constexpr uint32_t MaxMatchDistance = WindowSize - 1;
constexpr uint32_t LzMaxLength = 257;  // codable at every distance, with or without bonus

// One parse step: a literal (length 0) or a match of length >= 2.
struct LzToken {
    uint32_t distance;
    uint16_t length;
    uint8_t literal;
};

struct MatchFinder {
    std::vector<uint32_t> head;   // hash of four bytes -> last position + 1, heads of the chains
    std::vector<uint32_t> head3;  // hash of three bytes -> last position + 1
    std::vector<uint32_t> chain;  // position & chainMask -> previous position + 1
    uint32_t chainMask = 0;
    std::vector<uint32_t> pairHead;  // two bytes -> last position + 1, for short matches
    uint32_t inserted = 0;        // positions below this are in the chains
    uint32_t recent[4] = {};      // the parse's own guess of the decoder's distance ring
    uint32_t recentIndex = 0;
};

// streamBytes: the whole stream's size; the chains need no more slots than
// that, which keeps small members cheap.
void StartMatchFinder(MatchFinder& finder, uint32_t streamBytes);

// Parses data[begin, end) into tokens. Matches may reach back into data before
// begin (the solid stream) but never past end. Calls must come in stream order.
void ParseRange(MatchFinder& finder, const uint8_t* data, uint32_t begin, uint32_t end, int level,
                std::vector<LzToken>& tokens);

// Smallest length the stream can code at this distance (the decoder adds
// length bonuses for far distances).
uint32_t MinCodableLength(uint32_t distance);
