// sprites.h: ".sm" sprite banks and colour-keyed drawing.
#pragma once
#include <cstdint>

constexpr int kSpriteBankCount = 30;
constexpr int kFramesPerBank = 120;

struct SpriteBank {
  int32_t width[kFramesPerBank];
  int32_t height[kFramesPerBank];
  int32_t count;
  uint8_t* pixels[kFramesPerBank];
};
extern SpriteBank SpriteBankTable[kSpriteBankCount];

void ResetSpriteBanks();
// The largest width or height a frame may have: far above any bank's frames
// (the say box is 622 pixels wide) and small enough that a frame's size added
// to any clamped screen position stays well inside int.
constexpr int32_t kMaxFrameSide = 4096;
// Appends the frames of a ".sm" image of `size` bytes; 0 for a wrong magic
// (or fewer bytes than the magic), else 1. Only whole frames that fit both
// the member and the bank's 120 places are kept; a frame with a negative
// side, a side over kMaxFrameSide, one zero and one non-zero side, or pixels
// past the member's end ends the load there. The reason is LoaderProblem().
int LoadSpriteBank(int bank, const uint8_t* data, uint32_t size);
void FreeSpriteBanks();
// Every pixel that is not `key` and lies on the screen is copied into the
// back buffer; clipping is worked out once per call.
void BlitKeyed(int x, int y, int width, int height, const uint8_t* pixels, uint8_t key);
// Key 255 and key 0; a bank or frame out of range, or never loaded, draws nothing.
void DrawSprite(int bank, int x, int y, int frame);
void DrawSpriteKeyZero(int bank, int x, int y, int frame);
