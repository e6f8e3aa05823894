// Public entry of the archive writer: builds a RAR 2.0 archive in memory from named members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WriterMember {
    std::string name;           // stored as given, '/' separators, at most 259 bytes
    std::vector<uint8_t> data;  // the member's bytes, below 4 GiB
};

struct WriterOptions {
    std::string password;  // empty: members are not enciphered
    bool solid = false;    // one solid stream over all members
    bool store = false;    // every member stored without compression
    int level = 3;         // 0 = store, 1..5 = longer match search
};

// Builds the whole archive into out. Returns 1 on success, 0 with a one-line
// reason in error (out is then left empty).
int BuildArchive(const std::vector<WriterMember>& members, const WriterOptions& options,
                 std::vector<uint8_t>& out, std::string& error);
