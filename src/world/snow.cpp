// snow.cpp: the snow field's flakes, their fall, drift and respawn, and the engine's random source.
#include "world/snow.h"

#include "gfx/map.h"
#include "gfx/sprites.h"

// Constant-initialised so it already holds 1 when the first dynamic
// initialiser (the snow field's) draws from it.
uint32_t RandomState = 1;

namespace {

constexpr int kSpreadX = 1600;
constexpr int kSpreadY = 3000;
constexpr int kStartAboveMap = 2520;
constexpr int kSpeedRange = 900;
constexpr int kSlowestSpeed = 300;
constexpr int kFlakeTypes = 7;
constexpr int kInitialGroundRange = 700;
constexpr int kInitialGroundTop = 300;
constexpr int kRespawnGroundRange = 800;
constexpr int kRespawnGroundTop = 200;
constexpr int kSnowBank = 1;
constexpr int kDrawMargin = 10;
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;

int RandomBelow(int n) { return static_cast<int>(NextRandom() % static_cast<uint32_t>(n)); }

// Shared by the start-up scatter and the respawn; only the ground range differs.
void ScatterFlake(SnowFlake& flake, int groundRange, int groundTop) {
  flake.progress = 0;
  flake.x = RandomBelow(kSpreadX);
  flake.y = RandomBelow(kSpreadY) - kStartAboveMap;
  flake.groundY = RandomBelow(groundRange) + groundTop;
  flake.speed = RandomBelow(kSpeedRange) + kSlowestSpeed;
  flake.driftCount = 0;
  flake.type = static_cast<uint8_t>(RandomBelow(kFlakeTypes));
}

}  // namespace

SnowFieldState::SnowFieldState() { InitSnowField(); }

uint32_t NextRandom() {
  RandomState = RandomState * 214013u + 2531011u;
  return (RandomState >> 16) & 0x7FFFu;
}

void InitSnowField() {
  for (SnowFlake& flake : SnowField.flakes) ScatterFlake(flake, kInitialGroundRange, kInitialGroundTop);
}

void RespawnFlake(SnowFlake& flake) { ScatterFlake(flake, kRespawnGroundRange, kRespawnGroundTop); }

void DrawFlake(const SnowFlake& flake) {
  // The scroll is clamped again (as CopyMapView does) so the sums below stay in range.
  const int sx = GameMap.scrollX < 0 ? 0 : (GameMap.scrollX > kMaxScrollX ? kMaxScrollX : GameMap.scrollX);
  const int sy = GameMap.scrollY < 0 ? 0 : (GameMap.scrollY > kMaxScrollY ? kMaxScrollY : GameMap.scrollY);
  // Strict on both sides: sy - 10 < y < sy + 480 and sx - 10 < x < sx + 640,
  // as one unsigned range test per axis (most flakes are far off the view);
  // unsigned subtraction, so a flake anywhere cannot overflow.
  const uint32_t row = static_cast<uint32_t>(flake.y) - static_cast<uint32_t>(sy - kDrawMargin + 1);
  const uint32_t column = static_cast<uint32_t>(flake.x) - static_cast<uint32_t>(sx - kDrawMargin + 1);
  const bool visible = (row < kViewHeight + kDrawMargin - 1) & (column < kViewWidth + kDrawMargin - 1);
  if (!visible || flake.type >= kFramesPerBank) return;
  DrawSpriteKeyZero(kSnowBank, flake.x - sx, flake.y - sy, flake.type);
}
