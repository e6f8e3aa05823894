// frame_pacer.cpp: the optional frame cap: parsing KARUVESTA_FPS and the sleep after each frame.
#include "game/frame_pacer.h"

#include <cstdio>
#include <cstdlib>

FramePacer FrameCap;

namespace {

constexpr char kFpsVariable[] = "KARUVESTA_FPS";
constexpr uint32_t kSecondMs = 1000;

uint32_t DueAt(const FramePacer& pacer, uint32_t frames) {
  // The product is taken in 64 bits, so frames times 1000 cannot wrap. With fps 60, frame 1 is due
  // at start + 16 and frame 59 at start + 983.
  return pacer.start + static_cast<uint32_t>(static_cast<uint64_t>(frames) * kSecondMs / pacer.fps);
}

}  // namespace

int ParseFrameCap(const char* text, uint32_t* fps) {
  if (text == nullptr || fps == nullptr || *text == '\0') return 0;
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
    if (value > kMaxFrameCap) return 0;  // also stops long digit strings from wrapping
  }
  if (value == 0) return 0;
  *fps = value;
  return 1;
}

void ReadFrameCap() {
  FrameCap.fps = 0;
  const char* text = std::getenv(kFpsVariable);
  // An unset or empty variable means no cap and prints no note.
  if (text == nullptr || *text == '\0') return;
  uint32_t fps = 0;
  if (ParseFrameCap(text, &fps)) {
    FrameCap.fps = fps;
    return;
  }
  // %.40s limits how much of the rejected value is echoed.
  std::fprintf(stderr, "karuvesta: %s=\"%.40s\" ignored (not a whole number from 1 to %u): no frame cap\n",
               kFpsVariable, text, static_cast<unsigned>(kMaxFrameCap));
}

void StartPacing(FramePacer& pacer, uint32_t now) {
  pacer.start = now;
  pacer.frames = 0;
}

uint32_t PaceDelay(FramePacer& pacer, uint32_t now) {
  if (pacer.fps == 0) return 0;
  ++pacer.frames;
  // The due time is worked out before the rebase below, so frame fps lands exactly on start +
  // 1000. With fps 60, frame 60 is due at start + 1000, and then start moves up 1000 and frames
  // returns to 0.
  const uint32_t due = DueAt(pacer, pacer.frames);
  // Whole seconds move into start, so the numbers stay small.
  if (pacer.frames >= pacer.fps) {
    pacer.start += kSecondMs;
    pacer.frames -= pacer.fps;
  }
  // The unsigned difference read as signed is positive only while now is before due, even across a
  // timer wrap.
  const int32_t early = static_cast<int32_t>(due - now);
  if (early > 0) return static_cast<uint32_t>(early);
  // This is one frame period rounded up: 17 ms at fps 60. Lateness beyond it restarts the schedule
  // at now, so late frames do not run back to back with no sleep.
  const uint32_t period = kSecondMs / pacer.fps + 1;
  if (static_cast<uint32_t>(-static_cast<int64_t>(early)) > period) StartPacing(pacer, now);
  return 0;
}
