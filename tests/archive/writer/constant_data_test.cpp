// Runs of one byte and short repeating patterns pack about as small as gzip -9 packs them, and come back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "sample_data.h"

namespace {

// The period is given on its own because a pattern such as a single NUL byte would end a string
// length count at once.
struct RunCase {
    const char* label;
    uint32_t size;
    const char* pattern;  // repeated over the whole member
    uint32_t period;
};

const RunCase Cases[] = {
    {"zeros 256 KiB", 256 << 10, "\0", 1},
    {"zeros 1 MiB", 1 << 20, "\0", 1},
    {"0xFF 3 MiB", 3 << 20, "\xFF", 1},
    {"period 2", 1 << 20, "ab", 2},
    {"period 3", 1 << 20, "\x01\x02\x03", 3},
    {"period 4 (stereo-like)", 1 << 20, "\x80\x00\x7F\x00", 4},
    {"period 7", 1 << 20, "snow!\n ", 7},
    {"period 16", 512 << 10, "0123456789abcdef", 16},
    {"period 61", 1 << 20, "The hero walks north over the ice while the snow keeps fallin", 61},
};

std::vector<uint8_t> Repeat(const RunCase& c)
{
    // Byte i is pattern[i % period], so "ab" with period 2 gives "abab..." over the whole size.
    std::vector<uint8_t> out(c.size);
    for (uint32_t i = 0; i < c.size; ++i)
        out[i] = uint8_t(c.pattern[i % c.period]);
    return out;
}

TEST(WriterConstantData, NeverAboveATenthMoreThanGzip9AndBackWhole)
{
    for (bool solid : {false, true}) {
        for (const RunCase& c : Cases) {
            // Each case runs twice, once in a solid archive and once not, and the trace label says
            // which.
            SCOPED_TRACE(std::string(c.label) + (solid ? " solid" : ""));
            std::vector<uint8_t> data = Repeat(c);
            WriterOptions options;
            options.solid = solid;
            std::vector<uint8_t> archive;
            std::string error;
            ASSERT_EQ(BuildArchive({{"run.bin", data}}, options, archive, error), 1) << error;
            // The whole archive, headers included, may be at most 10% larger than the gzip -9
            // output for the same data.
            double bound = 1.1 * double(GzipBytes(data));
            EXPECT_LE(double(archive.size()), bound);
            // ExtractThroughReader returns an empty string when the reader gives back exactly the
            // input.
            EXPECT_EQ(ExtractThroughReader(archive, "run.bin", data, nullptr), "");
        }
    }
}

}  // namespace
