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
void UpdateFlake(SnowFlake& flake);
void RespawnFlake(SnowFlake& flake);
void DrawFlake(const SnowFlake& flake);
