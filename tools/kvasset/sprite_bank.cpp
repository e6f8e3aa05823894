// sprite_bank.cpp: writes ".sm" sprite banks: the magic, the frame count, then each frame's size and pixels.
#include <cstring>

#include "kvasset.h"

namespace {
const char kBankMagic[28] = "Tolvamiren ANI FILE VER 2.0";  // 27 characters and the zero byte

// Writes little-endian, low byte first; for example, 120 becomes 78 00 00 00.
void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

// Layout: the 28 magic bytes including the zero, the frame count as a 32-bit value, then for each
// frame its width, its height and width * height index bytes. out is left empty on any failure.
int BuildSpriteBank(const std::vector<IndexedFrame>& frames, Bytes& out, std::string& error) {
  out.clear();
  if (frames.empty()) {
    error = "a sprite bank needs at least one frame";
    return 0;
  }
  // The limit is enforced here too, so callers other than the command line get it as well.
  if (frames.size() > size_t(kAssetMaxFrames)) {
    error = "too many frames: " + std::to_string(frames.size()) + " (a bank holds at most " +
            std::to_string(kAssetMaxFrames) + ")";
    return 0;
  }
  out.insert(out.end(), kBankMagic, kBankMagic + sizeof kBankMagic);
  PutLe32(out, uint32_t(frames.size()));
  for (size_t f = 0; f < frames.size(); ++f) {
    const IndexedFrame& frame = frames[f];
    if (frame.width < 1 || frame.height < 1 || frame.width > kAssetMaxFrameSide ||
        frame.height > kAssetMaxFrameSide ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height)) {
      // Clears out so that a frame failing partway through leaves no partial bank.
      out.clear();
      error = "frame " + std::to_string(f) + ": bad size";
      return 0;
    }
    PutLe32(out, uint32_t(frame.width));
    PutLe32(out, uint32_t(frame.height));
    out.insert(out.end(), frame.pixels.begin(), frame.pixels.end());
  }
  return 1;
}
