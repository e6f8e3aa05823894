// asset_files.cpp: whole-file reading and writing for the asset compiler.
#include <cstdio>

#include "kvasset.h"

std::string PrintableText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      // Four characters plus the NUL fill hex[5], so byte 0x0A becomes \x0A.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

int ReadWholeFile(const std::string& path, Bytes& out, std::string& error) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open";
    return 0;
  }
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
  // fread returns 0 both at end of file and on failure, so ferror tells them apart before fclose.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = path + ": read error";
    return 0;
  }
  return 1;
}

int WriteWholeFile(const std::string& path, const Bytes& data, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = path + ": cannot create";
    return 0;
  }
  // Empty data skips fwrite; put stays 0 and matches the size, so an empty file succeeds.
  const size_t put = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
  // fclose flushes buffered bytes, so a failed close also counts as a write error.
  const bool closed = std::fclose(f) == 0;
  if (put != data.size() || !closed) {
    error = path + ": write error";
    std::remove(path.c_str());
    return 0;
  }
  return 1;
}
