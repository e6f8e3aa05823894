// libFuzzer target: the input is an archive; one fixed member is extracted with and without password.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive.h"

// The seed corpus holds its member under this name, enciphered ones with this password.
static const char* const FuzzMember = "member.bin";
static const char* const FuzzPassword = "fuzz-pw";

// A private folder for the input file and the reader's log, in memory when the
// host has /dev/shm; each run creates it and removes it again, so nothing is left.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = PrivateFolder() + "/input.rar";
  mkdir(PrivateFolder().c_str(), 0700);
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const char* password : {FuzzPassword, static_cast<const char*>(nullptr)}) {
    ArchiveLogRearm();  // a fresh log per run keeps it small
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    int result = ArchiveExtract(&out, &outSize, FuzzMember, input.c_str(), password);
    // The contract: a buffer of the reported size on success, nothing on failure.
    if (result) {
      if (outSize && !out) std::abort();
      for (uint32_t i = 0; i < outSize; i += 4096) (void)*(volatile uint8_t*)(out + i);
      std::free(out);
    } else if (out || outSize) {
      std::abort();
    }
  }
  std::remove(input.c_str());
  std::remove((PrivateFolder() + "/debug_archive.txt").c_str());
  rmdir(PrivateFolder().c_str());
  return 0;
}
