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

// What a build cost in memory besides the members and the archive itself.
struct WriterStats {
    uint64_t workBytes = 0;        // the packer's peak working memory (buffers, tables, pending symbols)
    uint64_t archiveCapacity = 0;  // bytes allocated for the archive (its exact size when built)
};

// Builds the whole archive into out. Returns 1 on success, 0 with a one-line
// reason in error (out is then left empty).
int BuildArchive(const std::vector<WriterMember>& members, const WriterOptions& options,
                 std::vector<uint8_t>& out, std::string& error, WriterStats* stats = nullptr);
