// session.h: the game session and its frame loop.
#pragma once
#include <cstdint>

void RunSession();
void RunFrameLoop();

// Hooks for the headless runner and tests: called after each frame's
// FinishFrame with the 1-based frame number. Null in the game.
extern void (*FrameEndHook)(unsigned frameNumber);

// The frame loop's own values, alive for the whole scene; global so that
// the headless runner and the tests can read them between frames.
struct FrameLoopState {
  int running;          // cleared by ESC: the loop ends after that frame
  int showProfile;      // F1 sets, F2 clears
  int framesCounted;    // frames in the current rate window
  int shownRate;        // frames of the last closed window, 100 at first
  uint32_t windowStart; // timer reading that opened the current window
  uint32_t frameNumber; // frames run so far
};
extern FrameLoopState FrameLoop;

// Upper gauge value and maximum, lower gauge value and maximum; the status
// window refers to them.
extern int32_t StatusNumbers[4];
