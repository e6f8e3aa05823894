// Dithered pictures (a gradient dithered between two palette entries) pack no larger than gzip -9 packs them, and come back whole.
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

struct DitherCase {
    const char* label;
    uint32_t width, height;
    uint32_t band;  // pixels per pair of palette entries across a row
    uint32_t seed;
    bool solid;
    const char* password;
};

const DitherCase Cases[] = {
    {"640x480 bands of 80", 640, 480, 80, 7, false, ""},
    {"640x480 bands of 80, solid and enciphered", 640, 480, 80, 7, true, "dither"},
    {"320x200 bands of 40", 320, 200, 40, 11, false, ""},
    {"800x600 bands of 200", 800, 600, 200, 3, false, ""},
};

// Each pixel takes the brighter of its band's two entries with a share that
// grows along the row and shifts every eight rows.
std::vector<uint8_t> Dither(const DitherCase& c)
{
    std::vector<uint8_t> out(size_t(c.width) * c.height);
    uint32_t state = c.seed;
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t level = (x * 255 / (c.width - 1) + y / 8) % 256;
            out[size_t(y) * c.width + x] = uint8_t(32 + (x / c.band) * 2 + ((state >> 24) < level ? 1 : 0));
        }
    return out;
}

TEST(WriterDitheredPicture, NoLargerThanGzip9AndBackWhole)
{
    for (const DitherCase& c : Cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> data = Dither(c);
        WriterOptions options;
        options.solid = c.solid;
        options.password = c.password;
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(BuildArchive({{"dither.pcx", data}}, options, archive, error), 1) << error;
        EXPECT_LE(archive.size(), GzipBytes(data));
        EXPECT_EQ(ExtractThroughReader(archive, "dither.pcx", data, c.password[0] ? c.password : nullptr), "");
    }
}

}  // namespace
