// bench_reader: the reader's decoding speed against zlib per data kind, and the game's start-up against gzip -dc.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "corpus.h"
#include "core/extraction.h"

namespace {

// ReaderSeconds, ZlibSeconds and GzipSeconds each keep the best of this many rounds.
constexpr int Rounds = 11;  // best of several runs, against noise from other work on the machine

// CPU seconds: the machine is shared, and other work would otherwise land in the figures.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double ChildrenSeconds() {
  rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  // The seconds and microsecond fields are summed separately; the figure only grows, so callers
  // subtract a reading taken before the child ran.
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The write must cover every byte and the close must succeed; the close runs even after a short
  // write.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A member's name and original bytes; the byte count is what extractions are checked against.
struct Member {
  std::string name;
  std::vector<uint8_t> data;
};

// Extracts every member in order; false when one fails or differs in size.
bool ExtractAll(const std::string& archive, const std::vector<Member>& members, const char* password) {
  bool ok = true;
  for (const Member& m : members) {
    uint8_t* out = nullptr;
    uint32_t size = 0;
    // ArchiveExtract is called for every member even after a failure, because ok is and-ed last.
    ok = ArchiveExtract(&out, &size, m.name.c_str(), archive.c_str(), password) == 1 && size == m.data.size() && ok;
    std::free(out);
  }
  return ok;
}

// Best CPU time of extracting all members, each round from a cold reader (no
// kept archive, no remembered key schedule), as a fresh process would start.
double ReaderSeconds(const std::string& archive, const std::vector<Member>& members, const char* password, bool& ok) {
  double best = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    // Each round starts with the session closed, so the measured work includes opening the archive
    // again. The close after the loop leaves nothing open for the next measurement.
    ArchiveCloseSession();
    double t = Now();
    ok = ExtractAll(archive, members, password) && ok;
    best = std::min(best, Now() - t);
  }
  ArchiveCloseSession();
  return best;
}

// Each member is deflated at level 9 into a buffer of compressBound bytes, which is then shrunk to
// the real compressed size.
std::vector<std::vector<uint8_t>> Deflate(const std::vector<Member>& members) {
  std::vector<std::vector<uint8_t>> packed;
  for (const Member& m : members) {
    uLongf n = compressBound(uLong(m.data.size()));
    std::vector<uint8_t> p(n);
    compress2(p.data(), &n, m.data.data(), uLong(m.data.size()), 9);
    p.resize(n);
    packed.push_back(std::move(p));
  }
  return packed;
}

// zlib inflate of the same members' bytes (deflated at level 9), each into a
// buffer of its own as the reader allocates its own.
double ZlibSeconds(const std::vector<Member>& members) {
  std::vector<std::vector<uint8_t>> packed = Deflate(members);
  double best = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    double t = Now();
    for (size_t i = 0; i < members.size(); ++i) {
      // The buffer is one byte over the member's size, so malloc is never asked for 0 bytes. n
      // gives uncompress the exact original size as capacity.
      uint8_t* out = static_cast<uint8_t*>(std::malloc(members[i].data.size() + 1));
      uLongf n = uLongf(members[i].data.size());
      uncompress(out, &n, packed[i].data(), uLong(packed[i].size()));
      std::free(out);
    }
    best = std::min(best, Now() - t);
  }
  return best;
}

// One gzip -dc over all the members' .gz files, as one command decompresses them.
double GzipSeconds(const std::vector<Member>& members, const std::string& scratch) {
  // Writes each member as its own .gz file, builds one command naming them all, and times that
  // single command Rounds times in child CPU seconds. It returns -1 if a file cannot be opened or
  // the command fails.
  std::string command = "gzip -dc";
  std::vector<std::string> files;
  for (size_t i = 0; i < members.size(); ++i) {
    files.push_back(scratch + "/m" + std::to_string(i) + ".gz");
    // In the mode string "wb9", the 9 asks zlib for compression level 9.
    gzFile g = gzopen(files.back().c_str(), "wb9");
    if (!g) return -1;
    gzwrite(g, members[i].data.data(), unsigned(members[i].data.size()));
    gzclose(g);
    command += " '" + files.back() + "'";
  }
  // The decompressed output is discarded, so the timing covers decoding and process start-up but
  // no file writing.
  command += " > /dev/null";
  double best = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    double t = ChildrenSeconds();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(best, ChildrenSeconds() - t);
  }
  // The .gz files are removed only after all rounds have used them.
  for (const std::string& f : files) std::remove(f.c_str());
  return best;
}

const char* Verdict(bool ok) { return ok ? "met" : "MISSED"; }

// plain and enciphered are the reader's best times without and with the password, and zlib is the
// peer's time. ok is cleared by any failed extraction of either archive.
struct KindFigures {
  std::string kind;
  uint64_t bytes = 0;
  double plain = 0, enciphered = 0, zlib = 0;
  bool ok = true;
};

// Builds two archives of the same members, the second with the password, and times the reader on
// each. Both use one path that is rewritten and removed in turn. A failed build exits with status
// 1.
KindFigures MeasureKind(const std::string& kind, const std::vector<Member>& members, const std::string& scratch,
                        const char* password) {
  KindFigures f;
  f.kind = kind;
  std::vector<WriterMember> writerMembers;
  for (const Member& m : members) {
    writerMembers.push_back({m.name, m.data});
    f.bytes += m.data.size();
  }
  for (int enciphered = 0; enciphered < 2; ++enciphered) {
    WriterOptions options;
    if (enciphered) options.password = password;
    std::vector<uint8_t> archive;
    std::string error;
    if (!BuildArchive(writerMembers, options, archive, error)) {
      std::fprintf(stderr, "bench_reader: %s\n", error.c_str());
      std::exit(1);
    }
    std::string path = scratch + "/" + kind + ".rar";
    WriteFile(path, archive);
    // The plain archive is read with no password, the enciphered one with the password it was
    // built with.
    double s = ReaderSeconds(path, members, enciphered ? password : nullptr, f.ok);
    (enciphered ? f.enciphered : f.plain) = s;
    std::remove(path.c_str());
  }
  f.zlib = ZlibSeconds(members);
  return f;
}

// The game's members in the order the game loads them (resources, then the map).
const char* const GameMembers[] = {"ptable.dat", "hangul.fnt", "english.fnt", "char.sm",     "snow.sm",
                                   "statu.sm",   "item.sm",    "saybox.sm",   "face.sm",     "nextsay.sm",
                                   "lface.sm",   "falling.pcx", "falling.chk", "falling.rdr"};

}  // namespace

int main(int argc, char** argv) {
  // The derived text serves both as the writer's password for the enciphered test archives and as
  // the password for the game archive.
  char password[11];
  DerivePasswordText(password);
  char pattern[] = "/tmp/kv_bench_reader_XXXXXX";
  if (!mkdtemp(pattern)) {
    std::fprintf(stderr, "bench_reader: cannot create a scratch directory\n");
    return 1;
  }
  const std::string scratch = pattern;
  bool ok = true;

  std::vector<CorpusFile> corpus = MakeCorpus();
  std::vector<KindFigures> kinds;
  for (const char* kind : {"text", "picture", "audio"}) {
    std::vector<Member> members;
    for (const CorpusFile& c : corpus)
      if (c.kind == kind) members.push_back({c.name, c.data});
    kinds.push_back(MeasureKind(kind, members, scratch, password));
    ok = ok && kinds.back().ok;
  }

  // Start-up: every member of the game's archive, as the game loads them.
  std::string gamedata = argc > 1 ? argv[1] : std::string(argv[0]).substr(0, std::string(argv[0]).rfind('/') + 1) + "gamedata.dat";
  std::vector<Member> game;
  for (const char* name : GameMembers) {
    uint8_t* out = nullptr;
    uint32_t size = 0;
    // A member that cannot be extracted ends the run with status 1, before any timing.
    if (ArchiveExtract(&out, &size, name, gamedata.c_str(), password) != 1) {
      std::fprintf(stderr, "bench_reader: cannot extract %s from %s\n", name, gamedata.c_str());
      return 1;
    }
    // The bytes are copied out so the same members can be deflated and gzipped as peers, and so
    // their sizes can check the timed extractions.
    game.push_back({name, std::vector<uint8_t>(out, out + size)});
    std::free(out);
  }
  uint64_t gameBytes = 0;
  for (const Member& m : game) gameBytes += m.data.size();
  // ok also collects extraction failures during start-up timing.
  double startup = ReaderSeconds(gamedata, game, password, ok);
  double gzip = GzipSeconds(game, scratch);
  double zlibGame = ZlibSeconds(game);
  // rmdir succeeds only on an empty directory; by now MeasureKind and GzipSeconds have removed
  // their files.
  rmdir(scratch.c_str());

  std::printf("decode: ArchiveExtract of every member (non-solid archive from kvpack level 3) vs zlib uncompress\n"
              "of the same bytes (deflate level 9); best of %d, CPU time\n\n", Rounds);
  std::printf("%-8s %9s | %9s %9s %9s | %7s %7s\n", "kind", "bytes", "plain ms", "pw ms", "zlib ms", "plain/z", "pw/z");
  for (const KindFigures& k : kinds)
    std::printf("%-8s %9llu | %9.3f %9.3f %9.3f | %7.2f %7.2f %s\n", k.kind.c_str(), (unsigned long long)k.bytes,
                k.plain * 1e3, k.enciphered * 1e3, k.zlib * 1e3, k.plain / k.zlib, k.enciphered / k.zlib,
                k.ok ? "" : "EXTRACT FAILED");
  std::printf("\nstart-up: the %zu members of %s (%llu bytes) in the game's order with its password,\n"
              "from a cold reader; peer: one gzip -dc over the same members' bytes (child CPU time)\n",
              game.size(), gamedata.c_str(), (unsigned long long)gameBytes);
  std::printf("  reader %.3f ms, gzip -dc %.3f ms, zlib in-process %.3f ms\n", startup * 1e3, gzip * 1e3,
              zlibGame * 1e3);
  std::printf("\ngoals:\n");
  for (const KindFigures& k : kinds) {
    // A kind read without the password may take at most 1.2 times zlib's time; read with the
    // password, at most 2 times.
    std::printf("  %-8s without password <= 1.2x zlib: %.2fx  %s\n", k.kind.c_str(), k.plain / k.zlib,
                Verdict(k.plain <= 1.2 * k.zlib));
    std::printf("  %-8s with password    <= 2x zlib:   %.2fx  %s\n", k.kind.c_str(), k.enciphered / k.zlib,
                Verdict(k.enciphered <= 2 * k.zlib));
  }
  // A -1 from GzipSeconds fails the gzip > 0 test, so the goal shows MISSED.
  std::printf("  start-up <= 3x gzip -dc:             %.2fx  %s\n", startup / gzip, Verdict(gzip > 0 && startup <= 3 * gzip));
  std::printf("  (start-up vs zlib in-process:        %.2fx)\n", startup / zlibGame);
  // The exit status reflects extraction only; missed goals are printed but still exit 0.
  return ok ? 0 : 1;
}
