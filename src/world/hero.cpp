// hero.cpp: the hero's keys, facing, walk cycle, collision moves with wall sliding, camera and drawing.
#include "world/hero.h"

#include "gfx/draw.h"
#include "gfx/map.h"
#include "gfx/sprites.h"
#include "core/input.h"

const uint8_t MoveKeys[4] = {0x26, 0x27, 0x28, 0x25};
const DirectionStepRecord DirectionStep[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
const uint8_t DirectionBit[4] = {1, 2, 4, 8};
const int32_t WalkFrames[4] = {0, 1, 0, 2};
const uint8_t SlideAlternatives[4][2] = {{Left, Right}, {Up, Down}, {Right, Left}, {Down, Up}};

MoveInputRecord MoveInput;

namespace {

// Foot box corners relative to the sprite's top-left corner.
constexpr int kFootLeft = 21;
constexpr int kFootTop = 81;
constexpr int kFootRight = 45;
constexpr int kFootBottom = 91;
constexpr int kProbeReach = 50;
constexpr int kPassesPerFrame = 3;
constexpr uint8_t kStepCycle = 40;
constexpr int kFramesPerPose = 10;
constexpr int kPosesPerFacing = 3;
constexpr int kViewCentreX = 320;
constexpr int kViewCentreY = 240;
constexpr int kHeroBank = 0;

// Distance 0..49 to the first blocked pixel of the line moving away from
// (u, v) by `step` along the probe axis, scanning v1..v2 across it; 50 when
// nothing within reach. `vertical` says the probe walks rows (u is a row).
int ProbeDistance(bool vertical, int u, int step, int v1, int v2) {
  for (int k = 0; k < kProbeReach; ++k) {
    const int line = u + step * k;
    for (int v = v1; v <= v2; ++v) {
      const bool hit = vertical ? GameMap.IsBlocked(v, line) : GameMap.IsBlocked(line, v);
      if (hit) return k;
    }
  }
  return kProbeReach;
}

int FootBoxFreeAt(int px, int py) {
  return FootBoxFree(px + kFootLeft, py + kFootTop, px + kFootRight, py + kFootBottom);
}

}  // namespace

HeroState::HeroState() { InitHero(); }

void InitHero() {
  Hero.facing = Down;
  Hero.x = 0;
  Hero.y = 0;
  Hero.stepCounter = 0;
}

void ReadMoveKeys() {
  MoveInput.pressedCount = 0;
  MoveInput.lastPressed = 0;
  for (int d = 0; d < 4; ++d) MoveInput.pressed[d] = 0;
  for (int d = Up; d <= Left; ++d) {
    // Down is only read when Up was not taken, Left only when Right was not.
    if (d >= Down && MoveInput.pressed[d - 2]) continue;
    if (KeyState[MoveKeys[d]] == 0) continue;
    MoveInput.pressed[d] = 1;
    MoveInput.pressedCount++;
    MoveInput.lastPressed = static_cast<uint8_t>(d);
  }
}

int FootBoxFree(int x1, int y1, int x2, int y2) {
  // Rows span the box's width and columns its height: the 11 x 25 area at the feet.
  for (int i = 0; i <= x2 - x1; ++i) {
    for (int j = 0; j <= y2 - y1; ++j) {
      if (GameMap.IsBlocked(x1 + j, y1 + i)) return 0;
    }
  }
  return 1;
}

int ChooseSlide(int direction, int x1, int y1, int x2, int y2) {
  if (direction == Right || direction == Left) {
    const int above = ProbeDistance(true, y1, -1, x1, x2);
    const int below = ProbeDistance(true, y2, 1, x1, x2);
    if (direction == Right) return above <= below ? 1 : 0;
    return above > below ? 1 : 0;
  }
  const int leftGap = ProbeDistance(false, x1, -1, y1, y2);
  const int rightGap = ProbeDistance(false, x2, 1, y1, y2);
  if (direction == Up) return leftGap <= rightGap ? 1 : 0;
  return leftGap > rightGap ? 1 : 0;
}

void HeroStep(HeroState& hero) {
  for (int d = Up; d <= Left; ++d) {
    if ((hero.moveMask & DirectionBit[d]) == 0) continue;
    const int tx = hero.x + DirectionStep[d].dx;
    const int ty = hero.y + DirectionStep[d].dy;
    if (FootBoxFreeAt(tx, ty)) {
      hero.x = tx;
      hero.y = ty;
      continue;
    }
    if (MoveInput.pressedCount != 1) continue;  // a diagonal drops the blocked axis
    const int k = ChooseSlide(d, tx + kFootLeft, ty + kFootTop, tx + kFootRight, ty + kFootBottom);
    const int a = SlideAlternatives[d][k];
    const int sx = hero.x + DirectionStep[a].dx;
    const int sy = hero.y + DirectionStep[a].dy;
    if (FootBoxFreeAt(sx, sy)) {
      hero.x = sx;
      hero.y = sy;
    }
  }
}

void UpdateHero(HeroState& hero) {
  ReadMoveKeys();
  if (MoveInput.pressedCount == 0) {
    hero.stepCounter = 0;
    return;
  }
  hero.stepCounter++;
  if (hero.stepCounter >= kStepCycle) hero.stepCounter = 0;
  if (MoveInput.pressedCount == 1) {
    hero.facing = MoveInput.lastPressed;
    hero.moveMask = DirectionBit[MoveInput.lastPressed];
  } else {
    hero.moveMask = 0;
    int lowest = -1;
    for (int d = Left; d >= Up; --d) {
      if (!MoveInput.pressed[d]) continue;
      hero.moveMask = static_cast<uint8_t>(hero.moveMask + DirectionBit[d]);
      lowest = d;
    }
    if (hero.facing > Left || !MoveInput.pressed[hero.facing]) hero.facing = static_cast<uint8_t>(lowest);
  }
  for (int pass = 0; pass < kPassesPerFrame; ++pass) HeroStep(hero);
  GameMap.SetScroll(hero.x - kViewCentreX, hero.y - kViewCentreY);
}

void DrawHero() {
  const int pose = WalkFrames[(Hero.stepCounter % kStepCycle) / kFramesPerPose];
  const int facing = Hero.facing <= Left ? static_cast<int>(Hero.facing) : static_cast<int>(Down);
  // Worked in 64 bits: a hero or scroll far outside the map cannot overflow.
  const int sx = ClampDrawCoordinate(static_cast<int64_t>(Hero.x) - GameMap.scrollX);
  const int sy = ClampDrawCoordinate(static_cast<int64_t>(Hero.y) - GameMap.scrollY);
  DrawSprite(kHeroBank, sx, sy, pose + kPosesPerFacing * facing);
}
