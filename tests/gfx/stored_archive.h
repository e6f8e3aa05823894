// stored_archive.h: writes small test archives whose members are stored (not packed, not enciphered).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "archive/crc32.h"

using MemberList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

inline uint32_t Crc32Of(const uint8_t* p, size_t n) { return ~UpdateCrc32(0xFFFFFFFFu, p, n); }

// Marker, a 13-byte main header, then one file block per member: a 32-byte
// header with the name, method 0x30 (stored), version 20, and the bytes.
inline std::vector<uint8_t> StoredArchive(const MemberList& members) {
  BuildCrcTable();
  std::vector<uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  const uint8_t mainHeader[13] = {0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), mainHeader, mainHeader + 13);
  for (const auto& m : members) {
    std::vector<uint8_t> h;
    PutLe(h, 0, 2);  // CRC, filled below
    h.push_back(0x74);
    PutLe(h, 0x8000, 2);
    PutLe(h, static_cast<uint32_t>(32 + m.first.size()), 2);
    PutLe(h, static_cast<uint32_t>(m.second.size()), 4);
    PutLe(h, static_cast<uint32_t>(m.second.size()), 4);
    h.push_back(0);  // host
    PutLe(h, Crc32Of(m.second.data(), m.second.size()), 4);
    PutLe(h, 0, 4);  // time
    h.push_back(20);
    h.push_back(0x30);
    PutLe(h, static_cast<uint32_t>(m.first.size()), 2);
    PutLe(h, 0, 4);  // attributes
    h.insert(h.end(), m.first.begin(), m.first.end());
    uint32_t crc = Crc32Of(h.data() + 2, h.size() - 2);
    h[0] = static_cast<uint8_t>(crc);
    h[1] = static_cast<uint8_t>(crc >> 8);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), m.second.begin(), m.second.end());
  }
  return out;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
