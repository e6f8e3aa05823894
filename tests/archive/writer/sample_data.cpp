// Deterministic sample contents for the archive writer tests, and their gzip -9 and reader peers.
#include "sample_data.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "archive/archive.h"

#include <algorithm>
#include <cmath>

namespace {

// The state advances by a multiply-add modulo 2^32. Next drops the low 8 bits, whose periods are
// short, and returns a 24-bit value.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

const char* const Words[] = {"snow", "falls", "over", "the", "quiet", "map", "and", "hero", "walks",
                             "north", "lantern", "glows", "warm", "in", "cold", "night", "river", "ice"};

// size is the total length of out, not an amount to add. The last word is cut at that length, and
// each separator is a newline with a chance of one in nine.
void AppendText(std::vector<uint8_t>& out, uint32_t size, Lcg& rng)
{
    while (out.size() < size) {
        const char* w = Words[rng.Next() % (sizeof(Words) / sizeof(Words[0]))];
        for (const char* p = w; *p && out.size() < size; ++p)
            out.push_back(uint8_t(*p));
        if (out.size() < size)
            out.push_back(rng.Next() % 9 == 0 ? '\n' : ' ');
    }
}

// Rows are 320 bytes, counted from where this call starts, and they carry a diagonal gradient of
// values 0 to 63. Where (x/40 + y/30) % 3 == 0 the pixel becomes 0x80–0x86; at x = 0, y = 0 that
// gives 0x80. About one byte in 50 is random.
void AppendPicture(std::vector<uint8_t>& out, uint32_t size, Lcg& rng)
{
    const uint32_t width = 320;
    uint32_t start = uint32_t(out.size());
    while (out.size() < size) {
        uint32_t i = uint32_t(out.size()) - start;
        uint32_t x = i % width, y = i / width;
        uint8_t v = uint8_t((x / 4 + y / 3) & 0x3F);
        if ((x / 40 + y / 30) % 3 == 0)
            v = uint8_t(0x80 + (x * y / 50) % 7);  // flat patches with a few shades
        if (rng.Next() % 50 == 0)
            v = uint8_t(rng.Next());
        out.push_back(v);
    }
}

// Two tones and a little noise per channel, as 8-bit unsigned or 16-bit signed little-endian.
void AppendSound(std::vector<uint8_t>& out, uint32_t size, int channels, int bytesPerSample, Lcg& rng)
{
    // Frames advance at 22050 per second, and channel c carries a 220 + 110·c Hz tone. |v| never
    // exceeds 0.55 + 0.3 + 0.01 = 0.86, so 8-bit samples stay within 128 ± 103 and 16-bit ones
    // within ±25800. The size is checked between the two bytes, so the low byte is written first
    // and may be the last byte.
    uint32_t frame = 0;
    while (out.size() < size) {
        for (int c = 0; c < channels && out.size() < size; ++c) {
            double t = frame / 22050.0;
            double v = 0.55 * std::sin(2 * M_PI * (220.0 + 110 * c) * t) + 0.3 * std::sin(2 * M_PI * 331.0 * t + c);
            v += ((rng.Next() % 1000) / 1000.0 - 0.5) * 0.02;
            if (bytesPerSample == 1) {
                out.push_back(uint8_t(int(128 + 120 * v)));
            } else {
                int16_t s = int16_t(30000 * v);
                out.push_back(uint8_t(s & 0xFF));
                if (out.size() < size)
                    out.push_back(uint8_t((uint16_t(s) >> 8) & 0xFF));
            }
        }
        ++frame;
    }
}

// r == 0 adds a run of 300–499 dots. r == 1 adds the unit with each '7' turned to '8', and 2 or 3
// add the unit as it is. Whatever overshoots size is cut by the resize.
void AppendRepetitive(std::vector<uint8_t>& out, uint32_t size, Lcg& rng)
{
    const std::string unit = "tile 07 07 07 | ";
    while (out.size() < size) {
        uint32_t r = rng.Next() % 4;
        if (r == 0)
            out.insert(out.end(), 300 + rng.Next() % 200, uint8_t('.'));
        else
            for (char ch : unit)
                out.push_back(uint8_t(r == 1 && ch == '7' ? '8' : ch));
    }
    out.resize(size);
}

}  // namespace

std::vector<uint8_t> MakeSample(SampleKind kind, uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    // Multiplying by 2654435761 spreads neighbouring seeds far apart, and adding 12345 gives seed
    // 0 a nonzero start.
    Lcg rng = {seed * 2654435761u + 12345};
    switch (kind) {
    case SampleKind::Text: AppendText(out, size, rng); break;
    case SampleKind::Random:
        while (out.size() < size)
            out.push_back(uint8_t(rng.Next() >> 16));  // the high bits: the low ones repeat early
        break;
    case SampleKind::Repetitive: AppendRepetitive(out, size, rng); break;
    case SampleKind::Picture: AppendPicture(out, size, rng); break;
    case SampleKind::Mono8: AppendSound(out, size, 1, 1, rng); break;
    case SampleKind::Stereo8: AppendSound(out, size, 2, 1, rng); break;
    case SampleKind::Mono16: AppendSound(out, size, 1, 2, rng); break;
    case SampleKind::Stereo16: AppendSound(out, size, 2, 2, rng); break;
    case SampleKind::Mixed:
        // Alternating stretches, so the stream has to change its kind of coding.
        while (out.size() < size) {
            // part is an absolute target, at most 200000 bytes past the current end. Each appender
            // stops at or trims to part, so the stretch kind, chosen from out.size() / 200000,
            // changes every 200000 bytes.
            uint32_t part = std::min<uint32_t>(size, uint32_t(out.size()) + 200000);
            switch ((out.size() / 200000) % 4) {
            case 0: AppendText(out, part, rng); break;
            case 1: AppendSound(out, part, 2, 2, rng); break;
            case 2: AppendPicture(out, part, rng); break;
            default: AppendRepetitive(out, part, rng); break;
            }
        }
        break;
    }
    // Every kind ends with exactly size bytes. For size 0, each branch appends nothing.
    out.resize(size);
    return out;
}

size_t GzipBytes(const std::vector<uint8_t>& data)
{
    // compressBound gives the worst-case size. compress2 then lowers n to the actual length.
    uLongf n = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, data.data(), uLong(data.size()), 9) != Z_OK) return 0;
    // The zlib stream has a 2-byte header and a 4-byte Adler-32 trailer; gzip has a 10-byte header
    // and an 8-byte trailer. For example, 1006 zlib bytes become 1018.
    return n - 6 + 18;
}

std::string ExtractThroughReader(const std::vector<uint8_t>& archive, const char* member,
                                 const std::vector<uint8_t>& expected, const char* password)
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so it is handed the string's own writable buffer.
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/kv_writer_XXXXXX";
    if (!mkdtemp(&dir[0])) return "no temporary folder";
    std::string path = dir + "/archive.rar";
    std::string problem;
    FILE* f = std::fopen(path.c_str(), "wb");
    // Each later step runs only while problem is still empty, so the first failure is the one
    // reported.
    if (!f || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size()) problem = "archive not written";
    if (f) std::fclose(f);
    uint8_t* out = nullptr;
    uint32_t size = 0;
    if (problem.empty() && ArchiveExtract(&out, &size, member, path.c_str(), password) != 1)
        problem = "the reader refused the member";
    if (problem.empty() && !(size == expected.size() && std::equal(expected.begin(), expected.end(), out)))
        problem = "the member came back different";
    // Cleanup runs on every path, including after a failure.
    std::free(out);
    std::remove(path.c_str());
    rmdir(dir.c_str());
    return problem;
}
