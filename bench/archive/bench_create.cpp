// bench_create: archive creation time and size against zlib's deflate at level 9 (gzip -9), per kind of data.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "archive/writer/writer.h"
#include "corpus.h"

namespace {

// Create and Gzip both take this many tries, so both sides get the same chance against noise.
constexpr int Rounds = 3;           // the best of a few runs, against noise from other work on the machine
constexpr long GzipFileBytes = 18;  // gzip's header and trailer around the deflate data (zlib's are 6)
// A zlib stream is 2 header bytes plus a 4-byte Adler-32 trailer.
constexpr long ZlibFrameBytes = 6;

// CPU seconds of this process: the machine is shared, and wall time would
// take in other people's work.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// kind groups samples into table rows; name becomes the member name in the archive.
struct Sample {
    std::string kind;
    std::string name;
    std::vector<uint8_t> data;
};

// Kinds beside the corpus: a run of one byte, short repeating patterns, and a
// dithered picture (a gradient dithered between two palette entries).
std::vector<Sample> ExtraSamples()
{
    std::vector<Sample> out;
    // 1 << 20 is 1048576 zero bytes.
    out.push_back({"constant", "zeros.bin", std::vector<uint8_t>(1 << 20, 0)});
    std::vector<uint8_t> period(1 << 20);
    for (size_t i = 0; i < period.size(); ++i)
        period[i] = uint8_t("kv-snow!"[i % 7] + (i % 3));
    out.push_back({"period", "period21.bin", period});
    std::vector<uint8_t> dither(640 * 480);
    uint32_t state = 7;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            // The same generator constants as the corpus; the fixed seed 7 makes the picture
            // identical every run.
            state = state * 1664525u + 1013904223u;
            // x * 255 / 639 runs from 0 to 255 across a row, and y / 8 adds one every eight rows.
            // For example, x = 639 and y = 16 give 257 % 256 = 1, so the level wraps back to
            // nearly dark.
            uint32_t level = (x * 255 / 639 + y / 8) % 256;  // share of the brighter entry, 0..255
            // The top byte of state, 0..255, falls below level with a chance of level/256, which
            // picks the brighter entry. Each 80-pixel column band uses its own pair of entries, 32
            // + 2k and 33 + 2k for k = 0..7.
            dither[y * 640 + x] = uint8_t(32 + (x / 80) * 2 + ((state >> 24) < level ? 1 : 0));
        }
    out.push_back({"dithered", "dither.pcx", dither});
    return out;
}

struct Measured {
    // Starting at 1e30 lets the first round's time replace it through std::min.
    double seconds = 1e30;
    size_t bytes = 0;
};

// Builds the members Rounds times with default options except solid, keeping the best time and the
// last archive's size. A failed build exits with status 1.
Measured Create(const std::vector<WriterMember>& members, bool solid)
{
    WriterOptions options;
    options.solid = solid;
    Measured m;
    std::vector<uint8_t> archive;
    std::string error;
    for (int round = 0; round < Rounds; ++round) {
        double t = Now();
        if (!BuildArchive(members, options, archive, error)) {
            std::fprintf(stderr, "bench_create: %s\n", error.c_str());
            std::exit(1);
        }
        m.seconds = std::min(m.seconds, Now() - t);
    }
    m.bytes = archive.size();
    return m;
}

// gzip -9 of every member as its own file: deflate at level 9 plus gzip's framing.
Measured Gzip(const std::vector<WriterMember>& members)
{
    Measured m;
    for (int round = 0; round < Rounds; ++round) {
        size_t bytes = 0;
        double t = Now();
        for (const WriterMember& w : members) {
            uLongf n = compressBound(uLong(w.data.size()));
            std::vector<uint8_t> out(n);
            compress2(out.data(), &n, w.data.data(), uLong(w.data.size()), 9);
            // compress2 writes a zlib stream, so its 6 framing bytes are swapped for gzip's 18;
            // e.g. n = 1000 counts as 1012.
            bytes += n - ZlibFrameBytes + GzipFileBytes;
        }
        m.seconds = std::min(m.seconds, Now() - t);
        // Every round compresses the same data, so bytes is simply overwritten with the same
        // total.
        m.bytes = bytes;
    }
    return m;
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main()
{
    std::vector<Sample> samples;
    for (CorpusFile& f : MakeCorpus())
        samples.push_back({f.kind, f.name, std::move(f.data)});
    // The first corpusCount samples are the corpus. The extra kinds follow them and are left out
    // of the whole-corpus figures below.
    size_t corpusCount = samples.size();
    for (Sample& s : ExtraSamples())
        samples.push_back(std::move(s));

    // Kinds in order of first appearance, one table row each.
    std::vector<std::string> kinds;
    for (const Sample& s : samples)
        if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end())
            kinds.push_back(s.kind);

    std::printf("kvpack create (default level, in-process BuildArchive) vs gzip -9 (zlib deflate level 9 per\n"
                "member, plus gzip's 18 framing bytes), CPU seconds, best of %d, measured in this run\n\n",
                Rounds);
    std::printf("%-10s %9s | %9s %8s | %9s %8s | %6s %6s\n", "kind", "bytes", "kvpack", "seconds", "gzip -9",
                "seconds", "size", "time");
    bool allOk = true;
    for (const std::string& kind : kinds) {
        std::vector<WriterMember> members;
        size_t raw = 0;
        for (const Sample& s : samples)
            if (s.kind == kind) {
                members.push_back({s.name, s.data});
                raw += s.data.size();
            }
        Measured kv = Create(members, false);
        Measured gz = Gzip(members);
        double sizeRatio = double(kv.bytes) / double(gz.bytes);
        double timeRatio = kv.seconds / gz.seconds;
        // A kind passes only when kvpack is no larger and no slower than gzip -9; both ratios must
        // be at most 1.0.
        bool ok = sizeRatio <= 1.0 && timeRatio <= 1.0;
        allOk = allOk && ok;
        std::printf("%-10s %9zu | %9zu %8.3f | %9zu %8.3f | %6.3f %6.3f %s\n", kind.c_str(), raw, kv.bytes,
                    kv.seconds, gz.bytes, gz.seconds, sizeRatio, timeRatio, Verdict(ok));
    }

    std::vector<WriterMember> whole;
    for (size_t i = 0; i < corpusCount; ++i)
        whole.push_back({samples[i].name, samples[i].data});
    Measured plain = Create(whole, false);
    Measured solid = Create(whole, true);
    Measured gz = Gzip(whole);
    double wholeRatio = double(plain.bytes) / double(gz.bytes);
    // Solid build time over the default build time of the same members; 1.2 means 20% slower.
    double solidTime = solid.seconds / plain.seconds;
    std::printf("\nwhole bench corpus: kvpack %zu, --solid %zu, gzip -9 %zu bytes\n", plain.bytes, solid.bytes,
                gz.bytes);
    std::printf("  size vs gzip -9:          %.3f (goal <= 0.9)  %s\n", wholeRatio, Verdict(wholeRatio <= 0.9));
    std::printf("  --solid time vs default:  %.3f (%.3f s vs %.3f s; goal <= 1.2)  %s\n", solidTime, solid.seconds,
                plain.seconds, Verdict(solidTime <= 1.2));
    std::printf("  every kind within gzip -9's size and time: %s\n", Verdict(allOk));
    // Always returns 0; the verdicts are only printed.
    return 0;
}
