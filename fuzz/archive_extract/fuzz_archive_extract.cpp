// libFuzzer target: the input is an archive; one fixed member is extracted with and without password.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive.h"

// The seed corpus holds its member under this name, enciphered ones with this password.
static const char* const FuzzMember = "member.bin";
static const char* const FuzzPassword = "fuzz-pw";

static std::string& InputPath() {
  static std::string path;
  return path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private folder for the input file and the reader's log.
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/kv-fuzz-extract-XXXXXX";
  if (!mkdtemp(&templ[0])) std::abort();
  setenv("TMPDIR", templ.c_str(), 1);
  InputPath() = templ + "/input.rar";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const char* password : {FuzzPassword, static_cast<const char*>(nullptr)}) {
    ArchiveLogRearm();  // a fresh log per run keeps it small
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    int result = ArchiveExtract(&out, &outSize, FuzzMember, InputPath().c_str(), password);
    // The contract: a buffer of the reported size on success, nothing on failure.
    if (result) {
      if (outSize && !out) std::abort();
      for (uint32_t i = 0; i < outSize; i += 4096) (void)*(volatile uint8_t*)(out + i);
      std::free(out);
    } else if (out || outSize) {
      std::abort();
    }
  }
  return 0;
}
