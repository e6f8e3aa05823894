// world_fixture.h: small builders shared by the world and scene tests: ".sm" images, solid fonts, mask pixels.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/map.h"
#include "gfx/sprites.h"
#include "core/display.h"
#include "core/input.h"

namespace worldfix {

struct FrameSpec {
  int width;
  int height;
  uint8_t colour;  // every pixel of the frame
};

inline void PutLE32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// A ".sm" file with one solid-coloured frame per FrameSpec entry.
inline std::vector<uint8_t> MakeSpriteFile(const std::vector<FrameSpec>& frames) {
  static const char kMagic[] = "Tolvamiren ANI FILE VER 2.0";
  std::vector<uint8_t> out(kMagic, kMagic + 28);  // 27 characters and the NUL
  PutLE32(out, static_cast<int32_t>(frames.size()));
  for (const FrameSpec& f : frames) {
    PutLE32(out, f.width);
    PutLE32(out, f.height);
    out.insert(out.end(), static_cast<size_t>(f.width * f.height), f.colour);
  }
  return out;
}

// Empties a bank (frees its pixels) and loads the given frames into it.
inline void LoadBank(int bank, const std::vector<FrameSpec>& frames) {
  SpriteBank& b = SpriteBankTable[bank];
  for (int i = 0; i < kFramesPerBank; ++i) {
    std::free(b.pixels[i]);  // the bank loader allocates with malloc
    b.pixels[i] = nullptr;
    b.width[i] = 0;
    b.height[i] = 0;
  }
  b.count = 0;
  const std::vector<uint8_t> file = MakeSpriteFile(frames);
  LoadSpriteBank(bank, file.data(), static_cast<uint32_t>(file.size()));
}

inline void ClearMask(uint8_t* mask) { std::memset(mask, 0, kMaskBytes); }

// Sets the bit of map pixel (x, y): byte y * 125 + x / 8, most significant bit leftmost.
inline void SetMaskPixel(uint8_t* mask, int x, int y) {
  mask[y * kMaskRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

inline void SetMaskRect(uint8_t* mask, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) SetMaskPixel(mask, x, y);
}

inline uint8_t ScreenAt(int x, int y) { return BackBuffer[y * kScreenWidth + x]; }

inline void ReleaseAllKeys() { std::memset(KeyState, 0, sizeof KeyState); }

}  // namespace worldfix
