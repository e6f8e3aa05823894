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
// Appends the frames of a ".sm" image of `size` bytes; 0 for a wrong magic.
int LoadSpriteBank(int bank, const uint8_t* data, uint32_t size);
void FreeSpriteBanks();
void BlitKeyed(int x, int y, int width, int height, const uint8_t* pixels, uint8_t key);
void DrawSprite(int bank, int x, int y, int frame);
void DrawSpriteKeyZero(int bank, int x, int y, int frame);
