// bench_archive: archive size and packing speed against gzip -9 and xz -6, reader speed against zlib.
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "corpus.h"

namespace {

constexpr int Rounds = 3;  // the best of a few runs, against noise from other work on the machine

// CPU seconds rather than wall time: the build machine is shared, and other
// work on it would otherwise land in the figures.
double Now()
{
    // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of this process only, so the time spent by the
    // gzip and xz children is not included here; ChildrenSeconds measures that.
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Whole seconds plus nanoseconds scaled by 1e-9 give one double, e.g. 2 s and 500000000 ns
    // become 2.5.
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The children's user and system CPU time so far, counting only children that have been waited
// for, which std::system does. The figure only grows, so callers take the difference around each
// run.
double ChildrenSeconds()
{
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    // The seconds and microsecond fields are added separately, e.g. user 1 s 400000 us and system
    // 0 s 700000 us give 1 + 0 + 1.1 = 2.1.
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// True only when every byte was written and the close succeeded; the close runs even after a short
// write, so the handle is always released once opened.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

long FileSize(const std::string& path)
{
    struct stat st;
    // Returns -1 when stat fails; otherwise the size in bytes.
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Totals over all files given to one tool: compressed bytes and child CPU seconds. The pair {-1,
// 0} marks a run whose command returned nonzero.
struct ToolResult {
    long bytes = 0;
    double seconds = 0;
};

// One child process per file, as a user would run the tool.
ToolResult RunTool(const char* command, const std::vector<std::string>& paths, const std::string& scratch)
{
    ToolResult r;
    // Every file's run writes to this same path, so its size must be read before the next file
    // overwrites it.
    std::string out = scratch + "/tool.out";
    for (const std::string& p : paths) {
        // The -c option sends the compressed stream to stdout, which the shell redirects into out.
        // The input file is left in place for the next tool.
        std::string line = std::string(command) + " -c '" + p + "' > '" + out + "'";
        // The children's counter is sampled just before this run, so only this file's compression
        // is added to seconds.
        double t = ChildrenSeconds();
        // Any nonzero status from the shell abandons the whole tool, reporting -1 bytes.
        if (std::system(line.c_str()) != 0)
            return {-1, 0};
        r.seconds += ChildrenSeconds() - t;
        r.bytes += FileSize(out);
    }
    // The output file is removed once, after the last file.
    std::remove(out.c_str());
    return r;
}

// One table row for one kind of corpus data, or for the whole corpus. It holds the sizes, the best
// times and whether every member extracted at its original size; roundTripOk starts true and only
// ReaderSeconds can clear it.
struct KindReport {
    std::string kind;
    uint64_t rawBytes = 0;
    size_t archiveBytes = 0;
    double packSeconds = 0;
    ToolResult gzip, xz;
    double readerSeconds = 0, zlibSeconds = 0;
    bool roundTripOk = true;
};

// Extracts every member by name from the archive file, Rounds times, and keeps the fastest round.
// ok is and-ed rather than assigned, so a single failed or wrongly sized extraction in any round
// leaves it false.
double ReaderSeconds(const std::string& archive, const std::vector<WriterMember>& members, bool& ok)
{
    // 1e30 exceeds any real round, so the first round always replaces it.
    double best = 1e30;
    for (int round = 0; round < Rounds; ++round) {
        double t = Now();
        for (const WriterMember& m : members) {
            uint8_t* out = nullptr;
            uint32_t size = 0;
            // An extraction counts only when ArchiveExtract returns 1. No password is passed,
            // because Measure builds the archive without one.
            ok = ArchiveExtract(&out, &size, m.name.c_str(), archive.c_str(), nullptr) == 1 && ok;
            ok = size == m.data.size() && ok;
            // Each output buffer is released before the next member, so only one is held at a
            // time.
            std::free(out);
        }
        best = std::min(best, Now() - t);
    }
    return best;
}

// The zlib peer: every member is deflated at level 9 once, outside the timing, and then inflated
// Rounds times with the best round kept. Only decoding is compared with the reader.
double ZlibSeconds(const std::vector<WriterMember>& members)
{
    std::vector<std::vector<uint8_t>> packed;
    for (const WriterMember& m : members) {
        // compress2 cannot overrun a buffer of compressBound bytes. It sets n to the real
        // compressed size, and the vector is then shrunk to that size.
        uLongf n = compressBound(uLong(m.data.size()));
        std::vector<uint8_t> p(n);
        compress2(p.data(), &n, m.data.data(), uLong(m.data.size()), 9);
        p.resize(n);
        packed.push_back(std::move(p));
    }
    double best = 1e30;
    for (int round = 0; round < Rounds; ++round) {
        double t = Now();
        for (size_t i = 0; i < members.size(); ++i) {
            // The output buffer is allocated per member, as the reader allocates its own.
            std::vector<uint8_t> out(members[i].data.size());
            // n goes in as the buffer's capacity, which is exactly the member's original size.
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, packed[i].data(), uLong(packed[i].size()));
        }
        best = std::min(best, Now() - t);
    }
    return best;
}

// Builds the archive Rounds times for the best pack time and keeps the last build's bytes. It
// writes those bytes to scratch for the reader, runs gzip and xz on the loose files, times the
// reader and zlib, and then deletes the archive file. A failed build exits with status 1.
KindReport Measure(const std::string& kind, const std::vector<WriterMember>& members,
                   const std::vector<std::string>& paths, const std::string& scratch, const WriterOptions& options)
{
    KindReport r;
    r.kind = kind;
    for (const WriterMember& m : members)
        r.rawBytes += m.data.size();
    std::vector<uint8_t> archive;
    std::string error;
    r.packSeconds = 1e30;
    for (int round = 0; round < Rounds; ++round) {
        double t = Now();
        if (!BuildArchive(members, options, archive, error)) {
            std::fprintf(stderr, "bench_archive: %s\n", error.c_str());
            std::exit(1);
        }
        r.packSeconds = std::min(r.packSeconds, Now() - t);
    }
    r.archiveBytes = archive.size();
    // The reader works from a path, so the archive built in memory must be on disk before
    // ReaderSeconds runs.
    std::string path = scratch + "/" + kind + ".rar";
    WriteFile(path, archive);
    r.gzip = RunTool("gzip -9", paths, scratch);
    r.xz = RunTool("xz -6", paths, scratch);
    r.readerSeconds = ReaderSeconds(path, members, r.roundTripOk);
    r.zlibSeconds = ZlibSeconds(members);
    std::remove(path.c_str());
    return r;
}

// Megabytes (1e6 bytes) of unpacked data per second, or 0 for a time of 0 or less. For example,
// 3000000 bytes in 0.5 s gives 6.0.
double MB(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

void Print(const KindReport& r)
{
    // Each ratio is a size over the raw size; e.g. 500000 archive bytes from 1000000 raw bytes
    // shows 0.500. The last numeric column is reader time over zlib time, so a value below 1 means
    // the reader was faster.
    std::printf("%-12s %9llu | %9zu %6.3f %6.1f | %9ld %6.3f %6.1f | %9ld %6.3f %6.1f | %7.1f %7.1f %5.2f %s\n",
                r.kind.c_str(), (unsigned long long)r.rawBytes, r.archiveBytes, double(r.archiveBytes) / r.rawBytes,
                MB(r.rawBytes, r.packSeconds), r.gzip.bytes, double(r.gzip.bytes) / r.rawBytes,
                MB(r.rawBytes, r.gzip.seconds), r.xz.bytes, double(r.xz.bytes) / r.rawBytes,
                MB(r.rawBytes, r.xz.seconds), MB(r.rawBytes, r.readerSeconds), MB(r.rawBytes, r.zlibSeconds),
                r.readerSeconds / r.zlibSeconds, r.roundTripOk ? "" : "EXTRACT FAILED");
}

const char* Verdict(bool ok) { return ok ? "met" : "MISSED"; }

}  // namespace

int main()
{
    std::vector<CorpusFile> corpus = MakeCorpus();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new directory's name.
    char pattern[] = "/tmp/kv_bench_archive_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "bench_archive: cannot create a scratch directory\n");
        return 1;
    }
    std::string scratch = pattern;
    // The total kind takes every corpus file. Reports are pushed in the order text, picture,
    // audio, total, total solid, and the indexes 2 and 3 below depend on that order.
    const char* kinds[] = {"text", "picture", "audio", "total"};
    std::vector<KindReport> reports;
    for (const char* kind : kinds) {
        std::vector<WriterMember> members;
        std::vector<std::string> paths;
        for (const CorpusFile& f : corpus) {
            if (std::string(kind) != "total" && f.kind != kind)
                continue;
            members.push_back({f.name, f.data});
            paths.push_back(scratch + "/" + f.name);
            // Loose copies for gzip and xz. The total pass rewrites files already written by the
            // earlier kinds, with the same bytes.
            WriteFile(paths.back(), f.data);
        }
        reports.push_back(Measure(kind, members, paths, scratch, WriterOptions()));
        if (std::string(kind) == "total") {
            // The solid variant is measured only for the whole corpus, reusing the same members
            // and loose files.
            WriterOptions solid;
            solid.solid = true;
            reports.push_back(Measure("total solid", members, paths, scratch, solid));
        }
    }
    for (const CorpusFile& f : corpus)
        std::remove((scratch + "/" + f.name).c_str());
    rmdir(scratch.c_str());

    std::printf("kvpack level 3 (in-process BuildArchive, best of %d) vs gzip -9 and xz -6 (one child process\n"
                "per file); decode: ArchiveExtract of every member vs zlib uncompress of the same bytes, best of %d;\n"
                "MB/s are of unpacked bytes per CPU second\n\n",
                Rounds, Rounds);
    std::printf("%-12s %9s | %9s %6s %6s | %9s %6s %6s | %9s %6s %6s | %7s %7s %5s\n", "kind", "bytes", "kvpack",
                "ratio", "MB/s", "gzip-9", "ratio", "MB/s", "xz-6", "ratio", "MB/s", "rd MB/s", "zl MB/s", "rd/zl");
    for (const KindReport& r : reports)
        Print(r);
    // reports[3] is the non-solid total and reports[2] is audio, by the push order above.
    const KindReport& total = reports[3];
    const KindReport& audio = reports[2];
    std::printf("\ngoals:\n");
    // The total archive may equal gzip's size, but audio must be strictly smaller.
    std::printf("  total size <= gzip -9:           %zu vs %ld  %s\n", total.archiveBytes, total.gzip.bytes,
                Verdict(long(total.archiveBytes) <= total.gzip.bytes));
    std::printf("  audio size <  gzip -9:           %zu vs %ld  %s\n", audio.archiveBytes, audio.gzip.bytes,
                Verdict(long(audio.archiveBytes) < audio.gzip.bytes));
    std::printf("  packing >= 5 MB/s:               %.1f MB/s  %s\n", MB(total.rawBytes, total.packSeconds),
                Verdict(MB(total.rawBytes, total.packSeconds) >= 5));
    // Times are compared directly, so exactly twice zlib's time still counts as met.
    std::printf("  reader decode <= 2x zlib's time: %.2fx  %s\n", total.readerSeconds / total.zlibSeconds,
                Verdict(total.readerSeconds <= 2 * total.zlibSeconds));
    bool extracted = true;
    for (const KindReport& r : reports)
        extracted = extracted && r.roundTripOk;
    // The exit status depends only on extraction; missed goals are printed, but the program still
    // exits 0.
    return extracted ? 0 : 1;
}
