// windows.h: the status window and the say (dialogue) window.
#pragma once
#include <cstdint>

struct StatuWindowState {
  int32_t x;
  int32_t y;
  uint8_t face;
  // Borrowed pointers read at each draw; a null in either pointer of a pair hides that gauge's bar
  // and label.
  int32_t* upperValue;
  int32_t* upperMax;
  int32_t* lowerValue;
  int32_t* lowerMax;
  StatuWindowState();
};
extern StatuWindowState StatuWindow;

struct SayWindowState {
  int32_t x;
  int32_t y;
  char speakerName[40];
  // Frames 0..5 then 5..0, stepped one per DrawSayWindow call.
  int32_t markerFrames[12];
  int32_t markerIndex;
  SayWindowState();
};
extern SayWindowState SayWindow;

void InitStatuWindow();
void InitSayWindow();
void DrawStatuWindow();
void DrawSayWindow();
