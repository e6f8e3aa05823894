// snow.h: 3000 falling flakes and the engine's one random source.
#pragma once
#include <cstdint>

constexpr int kFlakeCount = 3000;

struct SnowFlake {
  int32_t x;
  int32_t y;
  int32_t speed;      // thousandths of a pixel per update
  uint32_t progress;  // fall accumulator, thousandths of a pixel
  uint8_t driftCount;
  uint8_t type;       // frame of sprite bank 1
  int32_t groundY;
};

struct SnowFieldState {
  SnowFlake flakes[kFlakeCount];
  SnowFieldState();
};
extern SnowFieldState SnowField;

extern uint32_t RandomState;  // 1 at start, never reseeded
uint32_t NextRandom();
void InitSnowField();
void RespawnFlake(SnowFlake& flake);
// One update; inline because the frame runs it 18,000 times, and written
// without data-dependent branches on its common path (the landing test is
// rarely true). A flake advances progress / 1000 pixels once progress passes
// 1000; exactly 1000 waits for the next update.
inline void UpdateFlake(SnowFlake& flake) {
  flake.progress += static_cast<uint32_t>(flake.speed);
  const uint32_t advance = flake.progress / 1000u - static_cast<uint32_t>(flake.progress == 1000u);
  flake.progress -= advance * 1000u;
  flake.y += static_cast<int32_t>(advance);
  if ((advance != 0) & (flake.y >= flake.groundY)) RespawnFlake(flake);
  // From row -9 down, every fourth advancing update drifts one pixel left.
  // driftCount is 0..3 between updates (only this update and the scatter
  // write it), so the count reaching 4 is its bit 2.
  const uint32_t counted =
      flake.driftCount + (static_cast<uint32_t>(advance != 0) & static_cast<uint32_t>(flake.y > -10));
  flake.driftCount = static_cast<uint8_t>(counted & 3u);
  flake.x -= static_cast<int32_t>(counted >> 2);
}
void DrawFlake(const SnowFlake& flake);

constexpr int kFlakeUpdatesPerFrame = 6;
// The reference: each flake `updates` times in index order.
void UpdateFlakesPlain(SnowFlake* flakes, int count, int updates);
// Same flakes and the same NextRandom draws in the same order as
// UpdateFlakesPlain. Where the target has SSE2, four flakes at a time (eight
// with AVX2) go through vector code; a flake that lands (needs random numbers)
// or holds values outside the normal ranges is redone with UpdateFlake.
void UpdateFlakes(SnowFlake* flakes, int count, int updates);
// The widest flake group the vector update may use: 8 (needs AVX2, chosen at
// run time), 4 (SSE2) or 1 (one at a time). 8 by default; tests lower it to
// run every path on one machine.
extern int SnowGroupLimit;
// The frame's snow: every flake updated six times, then drawn, in index order.
void SpreadSnow();
