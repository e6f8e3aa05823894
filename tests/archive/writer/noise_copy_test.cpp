// Random bytes take the writer's light search, which must still find copies of earlier bytes; the archives come back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "sample_data.h"

namespace {

std::vector<uint8_t> Noise(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    uint32_t state = seed;
    for (uint8_t& b : out) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from, size_t begin, size_t end)
{
    to.insert(to.end(), from.begin() + long(begin), from.begin() + long(end));
}

struct CopyCase {
    const char* label;
    uint32_t noiseBytes;  // fresh noise first
    uint32_t gapBytes;    // more fresh noise between the original and its copy
    uint32_t copyFrom;    // the copy repeats the original from this offset on
    bool solid;
    double maxShare;      // the archive at most this share of the member's size
};

const CopyCase Cases[] = {
    {"copy right after", 96 << 10, 0, 0, false, 0.55},
    {"copy at an odd distance after a gap", 64 << 10, 5003, 7, false, 0.62},
    {"copy far back (700 KiB)", 100 << 10, 600 << 10, 1, false, 0.93},
    {"copy at an odd distance, solid", 64 << 10, 5003, 7, true, 0.62},
};

TEST(WriterNoise, CopiesOfEarlierNoiseAreFoundAndComeBackWhole)
{
    for (const CopyCase& c : Cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> original = Noise(c.noiseBytes, 99);
        std::vector<uint8_t> data = original;
        Append(data, Noise(c.gapBytes, 5), 0, c.gapBytes);
        Append(data, original, c.copyFrom, original.size());
        WriterOptions options;
        options.solid = c.solid;
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(BuildArchive({{"noise.bin", data}}, options, archive, error), 1) << error;
        EXPECT_LE(double(archive.size()), c.maxShare * double(data.size()));
        EXPECT_EQ(ExtractThroughReader(archive, "noise.bin", data, nullptr), "");
    }
}

}  // namespace
