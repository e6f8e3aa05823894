// hero.h: the hero's keys, facing, walk, movement with collision, and camera.
#pragma once
#include <cstdint>

// Values index MoveKeys, DirectionStep, DirectionBit and SlideAlternatives; DrawHero draws a
// facing above Left as Down.
enum Direction : uint8_t { Up = 0, Right = 1, Down = 2, Left = 3 };

struct DirectionStepRecord {
  int dx;
  int dy;
};
extern const uint8_t MoveKeys[4];                 // VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT
extern const DirectionStepRecord DirectionStep[4];
extern const uint8_t DirectionBit[4];
extern const int32_t WalkFrames[4];
// Row d holds two perpendicular directions; ChooseSlide's 0 or 1 picks the one HeroStep tries when
// d is blocked and a single key is held.
extern const uint8_t SlideAlternatives[4][2];

struct HeroState {
  int32_t x;
  int32_t y;
  uint8_t facing;
  // Sum of DirectionBit values; HeroStep tries each set direction, Up first.
  uint8_t moveMask;
  // Cycles 0..39 while a key is held; DrawHero divides by 10 to index WalkFrames.
  uint8_t stepCounter;
  HeroState();
};
extern HeroState Hero;

struct MoveInputRecord {
  // At most 2: Down is skipped when Up is pressed, and Left when Right is.
  uint8_t pressedCount;
  uint8_t pressed[4];
  uint8_t lastPressed;
};
extern MoveInputRecord MoveInput;

void InitHero();
void ReadMoveKeys();
void UpdateHero(HeroState& hero);
void DrawHero();
void HeroStep(HeroState& hero);
int FootBoxFree(int x1, int y1, int x2, int y2);
int ChooseSlide(int direction, int x1, int y1, int x2, int y2);
