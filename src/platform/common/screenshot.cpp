// screenshot.cpp: saves the screen as shown to karuvesta-NNNN.png (first free number), an indexed PNG written by our own stored-deflate encoder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/platform.h"

namespace {

constexpr int kMaxShotNumber = 99999;
constexpr uint32_t kStoredBlockMax = 65535;
constexpr uint32_t kRowBytes = 1 + kFrameWidth;  // filter byte, then the indices
constexpr uint32_t kRawBytes = kRowBytes * kFrameHeight;
constexpr uint32_t kBlockCount = (kRawBytes + kStoredBlockMax - 1) / kStoredBlockMax;
// zlib header, one 5-byte header per stored block, the data, the Adler-32.
constexpr uint32_t kImageDataBytes = 2 + 5 * kBlockCount + kRawBytes + 4;

uint32_t CrcTable[256];

void FillCrcTable() {
  if (CrcTable[1] != 0) return;
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    CrcTable[n] = c;
  }
}

// Buffered output that keeps the running CRC of the current chunk.
struct PngOut {
  int fd;
  int ok;
  uint32_t crc;
  uint32_t used;
  uint8_t buffer[8192];
};

void Flush(PngOut& out) {
  uint32_t done = 0;
  while (out.ok && done < out.used) {
    const ssize_t n = write(out.fd, out.buffer + done, out.used - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      out.ok = 0;
    }
  }
  out.used = 0;
}

void PutByte(PngOut& out, uint8_t byte) {
  out.crc = CrcTable[(out.crc ^ byte) & 0xFF] ^ (out.crc >> 8);
  out.buffer[out.used++] = byte;
  if (out.used == sizeof out.buffer) Flush(out);
}

void PutBig32(PngOut& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) PutByte(out, static_cast<uint8_t>(value >> shift));
}

void BeginChunk(PngOut& out, uint32_t length, const char* type) {
  PutBig32(out, length);  // the length is outside the CRC
  out.crc = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) PutByte(out, static_cast<uint8_t>(type[i]));
}

void EndChunk(PngOut& out) { PutBig32(out, out.crc ^ 0xFFFFFFFFu); }

// The rows as stored deflate blocks, with the Adler-32 of the raw bytes.
void PutImageData(PngOut& out, const ScreenView& screen) {
  BeginChunk(out, kImageDataBytes, "IDAT");
  PutByte(out, 0x78);  // deflate, 32 KiB window
  PutByte(out, 0x01);  // no dictionary, fastest; 0x7801 is a multiple of 31
  uint32_t a = 1;
  uint32_t b = 0;
  uint32_t left = kRawBytes;
  uint32_t inBlock = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* row = screen.pixels + y * screen.pitch;
    for (uint32_t x = 0; x < kRowBytes; ++x) {
      if (inBlock == 0) {
        inBlock = left < kStoredBlockMax ? left : kStoredBlockMax;
        PutByte(out, inBlock == left ? 1 : 0);  // final flag, stored type
        PutByte(out, static_cast<uint8_t>(inBlock));
        PutByte(out, static_cast<uint8_t>(inBlock >> 8));
        PutByte(out, static_cast<uint8_t>(~inBlock));
        PutByte(out, static_cast<uint8_t>(~inBlock >> 8));
      }
      const uint8_t byte = x == 0 ? 0 : row[x - 1];
      PutByte(out, byte);
      a = (a + byte) % 65521u;
      b = (b + a) % 65521u;
      --inBlock;
      --left;
    }
  }
  PutBig32(out, (b << 16) | a);
  EndChunk(out);
}

void PutPng(PngOut& out, const ScreenView& screen) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (uint8_t byte : kSignature) PutByte(out, byte);
  BeginChunk(out, 13, "IHDR");
  PutBig32(out, kFrameWidth);
  PutBig32(out, kFrameHeight);
  const uint8_t kHeaderTail[5] = {8, 3, 0, 0, 0};  // 8 bits, palette, deflate, no filter set, no interlace
  for (uint8_t byte : kHeaderTail) PutByte(out, byte);
  EndChunk(out);
  BeginChunk(out, 256 * 3, "PLTE");
  for (int i = 0; i < 256; ++i) {
    PutByte(out, screen.shown[i].peRed);
    PutByte(out, screen.shown[i].peGreen);
    PutByte(out, screen.shown[i].peBlue);
  }
  EndChunk(out);
  PutImageData(out, screen);
  BeginChunk(out, 0, "IEND");
  EndChunk(out);
  Flush(out);
}

}  // namespace

int WriteScreenPng(int fd, const ScreenView& screen) {
  if (fd < 0 || screen.pixels == nullptr || screen.shown == nullptr) return 0;
  FillCrcTable();
  static PngOut out;
  out.fd = fd;
  out.ok = 1;
  out.crc = 0;
  out.used = 0;
  PutPng(out, screen);
  return out.ok;
}

int SaveScreenshot(const ScreenView& screen, char* name, size_t nameSize) {
  if (name == nullptr || nameSize == 0) return 0;
  name[0] = '\0';
  if (screen.pixels == nullptr) return 0;
  for (int number = 1; number <= kMaxShotNumber; ++number) {
    char candidate[32];
    std::snprintf(candidate, sizeof candidate, "karuvesta-%04d.png", number);
    // Created exclusively: an existing file is never touched.
    const int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return 0;
    int ok = WriteScreenPng(fd, screen);
    if (close(fd) != 0) ok = 0;
    if (!ok) {
      unlink(candidate);  // ours, and only half written
      return 0;
    }
    std::snprintf(name, nameSize, "%s", candidate);
    return number;
  }
  return 0;
}
