// libFuzzer target: the first byte picks an asset loader, the rest is its member; what it accepts is drawn at hostile positions.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/resources.h"
#include "gfx/map.h"
#include "gfx/sprites.h"
#include "text/text.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"

namespace {

// Screen edges, just beyond the largest frame, and the ends of int.
const int kPositions[] = {INT_MIN, -5000, -4096, -1, 0, 320, 639, 640, 4700, INT_MAX};
constexpr int kPositionCount = sizeof kPositions / sizeof kPositions[0];

// A frame the loader kept must be one the drawing code can take.
void CheckBank(int bank) {
  const SpriteBank& b = SpriteBankTable[bank];
  if (b.count < 0 || b.count > kFramesPerBank) std::abort();
  for (int i = 0; i < b.count; ++i) {
    const int32_t w = b.width[i], h = b.height[i];
    if (w < 0 || h < 0 || w > kMaxFrameSide || h > kMaxFrameSide || (w == 0) != (h == 0)) std::abort();
    if ((b.pixels[i] != nullptr) != (w > 0)) std::abort();
  }
}

void ResetState() {
  FreeSpriteBanks();
  std::memset(SpriteBankTable, 0, sizeof SpriteBankTable);
  std::memset(EnglishFont, 0, sizeof EnglishFont);
  std::memset(HangulFont, 0, sizeof HangulFont);
}

// Every window, the hero, a flake and the frames chosen by `pick`, at position pairs
// taken from the input, so the fuzzer explores where things are drawn too.
void DrawEverything(int bank, uint8_t pick, const uint8_t* text, size_t textSize, uint8_t flags) {
  static int32_t values[4] = {INT_MAX, 1, INT_MIN, 150};
  StatuWindow.upperValue = &values[0];
  StatuWindow.upperMax = &values[1];
  StatuWindow.lowerValue = &values[2];
  StatuWindow.lowerMax = &values[3];
  char line[48];
  const size_t n = textSize < sizeof line - 1 ? textSize : sizeof line - 1;
  std::memcpy(line, text, n);
  line[n] = '\0';
  const SpriteBank& b = SpriteBankTable[bank];
  for (int k = 0; k < kPositionCount; ++k) {
    const int x = kPositions[k], y = kPositions[(k * 7 + pick) % kPositionCount];
    if (b.count > 0) {
      DrawSprite(bank, x, y, pick % b.count);
      DrawSpriteKeyZero(bank, y, x, b.count - 1);
    }
    StatuWindow.x = x;
    StatuWindow.y = y;
    StatuWindow.face = pick;
    DrawStatuWindow();
    SayWindow.x = y;
    SayWindow.y = x;
    DrawSayWindow();
    Hero.x = x;
    Hero.y = y;
    Hero.facing = static_cast<uint8_t>(pick & 3);
    Hero.stepCounter = pick;
    GameMap.scrollX = kPositions[(k + 3) % kPositionCount];
    GameMap.scrollY = kPositions[(k + 5) % kPositionCount];
    DrawHero();
    SnowFlake flake{};
    flake.x = x;
    flake.y = y;
    flake.type = static_cast<uint8_t>(pick % kFramesPerBank);
    DrawFlake(flake);
    DrawText(x, y, flags, pick, "%s", line);
  }
  GameMap.SetScroll(0, 0);
  InitStatuWindow();
  InitSayWindow();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0x7FFFFFFF) return 0;
  ResetState();
  const uint8_t choice = data[0];
  const uint8_t pick = data[1];
  const uint8_t* member = data + 2;
  const uint32_t memberSize = static_cast<uint32_t>(size - 2);
  int bank = (choice >> 3) % 8;
  switch (choice & 7) {
    case 0:
    case 1:  // the sprite banks take most of the runs: they feed every drawing routine
      LoadSpriteBank(bank, member, memberSize);
      LoadSpriteBank(bank, member, memberSize);  // a second load appends
      CheckBank(bank);
      break;
    case 2:
      DecodeMapImage(member, memberSize, GameMap.image);
      break;
    case 3:
      InstallBitMask(member, memberSize, GameMap.collision);
      break;
    case 4:
      InstallBitMask(member, memberSize, GameMap.foreground);
      OverlayForeground();
      break;
    case 5:
      LoadHangulFont(member, memberSize);
      break;
    case 6:
      LoadEnglishFont(member, memberSize);
      break;
    default:
      InstallPTable(member, memberSize);
      break;
  }
  // Text from the member's own bytes (Hangul lead bytes included) in every effect.
  DrawEverything(bank, pick, member, memberSize, pick);
  ResetState();
  return 0;
}
