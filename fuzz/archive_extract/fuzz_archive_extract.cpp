// libFuzzer target: the input is an archive; every member it names is extracted, with and without password.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"

// Enciphered seeds use this password.
static const char* const FuzzPassword = "fuzz-pw";
// At most this many distinct names are asked for per input, so a run stays short.
constexpr size_t MaxNames = 8;

// A private folder for the input file and the reader's log, in memory when the
// host has /dev/shm; removed again at the end of each run.
static std::string& PrivateFolder() {
  static std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (base && *base ? base : "/tmp");
    return root + "/kv-fuzz-extract-" + std::to_string(getpid());
  }();
  return folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TMPDIR", PrivateFolder().c_str(), 1);
  return 0;
}

static uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The member names of the file blocks, walked by their sizes as the reader walks
// them (marker, main header, then blocks); the walk stops at anything broken.
static std::vector<std::string> MemberNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (size < 7 + 13) return names;
  uint64_t at = 7 + uint64_t(Le16(data + 7 + 5));
  for (int blocks = 0; blocks < 1000 && names.size() < MaxNames && at + 7 <= size; blocks++) {
    const uint8_t* b = data + at;
    uint32_t flags = Le16(b + 3), headSize = Le16(b + 5);
    uint64_t added = (flags & 0x8000) && at + 11 <= size ? Le32(b + 7) : 0;
    if (b[2] == 0x74 && at + 32 <= size) {
      uint64_t nameSize = Le16(b + 26);
      if (nameSize > 259) nameSize = 259;
      if (at + 32 + nameSize > size) nameSize = size - at - 32;
      std::string name(reinterpret_cast<const char*>(b + 32), size_t(nameSize));
      name = name.substr(0, name.find('\0'));
      bool seen = false;
      for (const std::string& n : names) seen = seen || n == name;
      if (!seen) names.push_back(name);
    }
    if (headSize < 7) break;
    at += headSize + added;
  }
  return names;
}

// The result and a hash of the bytes of one extraction.
struct Outcome {
  int result;
  uint32_t size;
  uint64_t hash;
  bool operator!=(const Outcome& o) const { return result != o.result || size != o.size || hash != o.hash; }
};

static Outcome ExtractChecked(const char* name, const std::string& input, const char* password) {
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  int result = ArchiveExtract(&out, &outSize, name, input.c_str(), password);
  Outcome o = {result, outSize, 1469598103934665603ull};
  // The contract: a buffer of the reported size on success, nothing on failure.
  if (result) {
    if (outSize && !out) std::abort();
    for (uint32_t i = 0; i < outSize; i++) o.hash = (o.hash ^ out[i]) * 1099511628211ull;
    std::free(out);
  } else if (out || outSize) {
    std::abort();
  }
  return o;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = PrivateFolder() + "/input.rar";
  mkdir(PrivateFolder().c_str(), 0700);
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Each input is a new file under the old name: nothing kept from the last one.
  ArchiveCloseSession();
  ArchiveLogRearm();  // a fresh log per run keeps it small
  std::vector<std::string> names = MemberNames(data, size);
  if (names.empty()) names.push_back("member.bin");
  // In archive order (the kept stream goes on), then backwards (walks start again
  // over a window the earlier requests left dirty): both must give the same.
  for (const char* password : {FuzzPassword, static_cast<const char*>(nullptr)}) {
    std::vector<Outcome> forward;
    for (const std::string& name : names) forward.push_back(ExtractChecked(name.c_str(), input, password));
    for (size_t i = names.size(); i-- > 0;)
      if (ExtractChecked(names[i].c_str(), input, password) != forward[i]) std::abort();
  }
  ArchiveCloseSession();
  std::remove(input.c_str());
  std::remove((PrivateFolder() + "/debug_archive.txt").c_str());
  rmdir(PrivateFolder().c_str());
  return 0;
}
