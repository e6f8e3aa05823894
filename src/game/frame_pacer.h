// frame_pacer.h: the optional frame cap (KARUVESTA_FPS): how long to sleep after each frame.
#pragma once
#include <cstdint>

constexpr uint32_t kMaxFrameCap = 1000;

// The cap and its schedule: frame k of the current second is due at
// start + k * 1000 / fps milliseconds. fps 0: no cap, the loop never sleeps.
struct FramePacer {
  uint32_t fps;
  uint32_t start;   // timer reading the schedule counts from
  uint32_t frames;  // frames since start, below fps
};
extern FramePacer FrameCap;

// A whole number from 1 to kMaxFrameCap, nothing else (no sign, no spaces,
// no text after it): 1 with *fps set, else 0.
int ParseFrameCap(const char* text, uint32_t* fps);
// Sets FrameCap.fps from KARUVESTA_FPS; unset or empty means no cap, and
// an invalid value is ignored with a one-line note on stderr.
void ReadFrameCap();
// Starts the schedule at the timer reading now.
void StartPacing(FramePacer& pacer, uint32_t now);
// After a frame that ended at now: the milliseconds to sleep before the
// next. A loop more than one frame behind starts its schedule afresh
// instead of rushing to catch up. Differences are unsigned 32-bit, so a
// timer wrap does no harm.
uint32_t PaceDelay(FramePacer& pacer, uint32_t now);
