// session.cpp: the session from resources to black screen, and the frame loop that orders every step of a frame.
#include "game/session.h"

#include <cstring>

#include "core/display.h"
#include "core/extraction.h"
#include "core/input.h"
#include "core/profiler.h"
#include "core/winapi.h"
#include "core/window.h"
#include "game/data_search.h"
#include "game/frame_pacer.h"
#include "game/profiler_list.h"
#include "game/resources.h"
#include "gfx/map.h"
#include "gfx/sprites.h"
#include "text/text.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"

// A null global until a runner sets it. It is called after frameNumber has been incremented, so
// the first call receives 1.
void (*FrameEndHook)(unsigned frameNumber);
FrameLoopState FrameLoop;
int32_t StatusNumbers[4];

namespace {

constexpr char kMapName[] = "falling";
constexpr int kKeyEscape = 27;
constexpr int kKeyF1 = 112;
constexpr int kKeyF2 = 113;
constexpr uint32_t kRateWindowMs = 1000;
constexpr int kFirstShownRate = 100;
constexpr int kHeroStartX = 300;
constexpr int kHeroStartY = 300;
constexpr int kScrollStartX = -20;
constexpr int kScrollStartY = 60;
// StartLoop copies these into StatusNumbers. The status window points at StatusNumbers, never at
// this array.
constexpr int32_t kStatusStart[4] = {120, 150, 120, 150};
constexpr int kCounterY = 460;
constexpr int kCounterColour = 15;

// Section numbers, in registration order.
enum Section {
  kSecMainLoop,
  kSecMessageProcess,
  kSecDraw,
  kSecDrawBackground,
  kSecDrawHero,
  kSecSpreadSnow,
  kSecDrawStatu,
  kSecDrawSay,
  kSecDrawSayBox,
  kSecDrawSayIllust,
  kSecPrintProfileList,
  kSecFliping,
  kSectionCount
};

// StartLoop registers these in array order, so they must follow the Section enum. Each second
// value is the nesting depth of that section's Begin/End pair in RunFrame, and the profile list
// indents by it.
const SectionInfo kSections[kSectionCount] = {
    {"MAINLOOP", 0},         {"MESSAGE PROCESS", 1},   {"DRAW", 1},         {"DRAW BACKGROUND", 2},
    {"DRAW HERO", 2},        {"SPREAD SNOW", 2},       {"DRAW STATU WINDOW", 2}, {"DRAW SAY WINDOW", 2},
    {"DRAW SAY BOX", 3},     {"DRAW SAY ILLERST", 3},  {"PRINT PROFILE LIST", 2}, {"FLIPING", 2},
};

// size must be at least 1. A longer source is cut, and the last byte is always a terminator.
void CopyText(char* to, const char* from, size_t size) {
  std::strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

// Builds "falling.pcx", "falling.chk" and "falling.rdr" in the 32-byte buffer. The load results
// are ignored, so a member that cannot be extracted leaves the earlier image or mask in place.
void LoadMap() {
  char name[32];
  wsprintfA(name, "%s.pcx", kMapName);
  LoadMapImage(name, GameMap.image);
  wsprintfA(name, "%s.chk", kMapName);
  LoadBitMask(name, GameMap.collision);
  wsprintfA(name, "%s.rdr", kMapName);
  LoadBitMask(name, GameMap.foreground);
}

void StartLoop() {
  FrameLoop.running = 1;
  FrameLoop.showProfile = 1;
  LoadMap();
  FrameLoop.framesCounted = 0;
  FrameLoop.shownRate = kFirstShownRate;
  FrameLoop.windowStart = timeGetTime();
  FrameLoop.frameNumber = 0;
  Hero.x = kHeroStartX;
  Hero.y = kHeroStartY;
  Hero.stepCounter = 0;
  GameMap.SetScroll(kScrollStartX, kScrollStartY);
  // The gauges point into StatusNumbers, so writing a value there changes what the window shows.
  std::memcpy(StatusNumbers, kStatusStart, sizeof StatusNumbers);
  StatuWindow.upperValue = &StatusNumbers[0];
  StatuWindow.upperMax = &StatusNumbers[1];
  StatuWindow.lowerValue = &StatusNumbers[2];
  StatuWindow.lowerMax = &StatusNumbers[3];
  for (const SectionInfo& info : kSections) Profiler.AddSection(info);
}

// The keys are tested in this order, so when F1 and F2 are both held, F2 wins and the list is
// hidden.
void ReadControlKeys() {
  if (KeyState[kKeyEscape]) FrameLoop.running = 0;
  if (KeyState[kKeyF1]) FrameLoop.showProfile = 1;
  if (KeyState[kKeyF2]) FrameLoop.showProfile = 0;
}

void UpdateAndDrawSnow() {
  SpreadSnow();
  OverlayForeground();
}

// A window closes at the first reading more than 1000 ms after it opened;
// unsigned differences keep a timer wrap harmless.
void CountRate() {
  ++FrameLoop.framesCounted;
  const uint32_t now = timeGetTime();
  // With windowStart 5000, a reading of 6000 leaves the window open; 6001 closes it and shows the
  // frames counted so far.
  if (now - FrameLoop.windowStart > kRateWindowMs) {
    FrameLoop.shownRate = FrameLoop.framesCounted;
    FrameLoop.framesCounted = 0;
    FrameLoop.windowStart = now;
  }
}

// Every Begin must be matched by its End in nested order. The profile list is drawn before
// FinishFrame, so it shows the previous frame's times, and nothing on the first frame.
void RunFrame() {
  Profiler.BeginSection(kSecMainLoop);
  Profiler.BeginSection(kSecMessageProcess);
  PumpMessages();
  ReadMoveKeys();
  ReadControlKeys();
  UpdateHero(Hero);
  Profiler.EndSection(kSecMessageProcess);

  Profiler.BeginSection(kSecDraw);
  Profiler.BeginSection(kSecDrawBackground);
  CopyMapView();
  Profiler.EndSection(kSecDrawBackground);
  Profiler.BeginSection(kSecDrawHero);
  DrawHero();
  Profiler.EndSection(kSecDrawHero);
  Profiler.BeginSection(kSecSpreadSnow);
  UpdateAndDrawSnow();
  Profiler.EndSection(kSecSpreadSnow);
  // The rate is counted inside DRAW but outside all of its child sections.
  CountRate();
  Profiler.BeginSection(kSecDrawStatu);
  DrawStatuWindow();
  Profiler.EndSection(kSecDrawStatu);
  Profiler.BeginSection(kSecDrawSay);
  DrawSayWindow();  // brackets DRAW SAY BOX and DRAW SAY ILLERST itself
  Profiler.EndSection(kSecDrawSay);
  Profiler.BeginSection(kSecPrintProfileList);
  if (FrameLoop.showProfile) DrawProfileList();
  Profiler.EndSection(kSecPrintProfileList);
  // Drawn after the profile list, so the counter sits on top of it.
  DrawText(0, kCounterY, 0, kCounterColour, "frame : %u", static_cast<unsigned>(FrameLoop.shownRate));
  Profiler.BeginSection(kSecFliping);
  Present();
  Profiler.EndSection(kSecFliping);
  Profiler.EndSection(kSecDraw);
  Profiler.EndSection(kSecMainLoop);
  Profiler.FinishFrame();
}

// With a frame cap, the loop sleeps out the rest of the frame's time; without
// one (the default) it never sleeps and reads no extra time.
void PaceFrame() {
  // After the ESC frame the loop exits without sleeping.
  if (FrameCap.fps == 0 || !FrameLoop.running) return;
  const uint32_t delay = PaceDelay(FrameCap, timeGetTime());
  if (delay > 0) Sleep(delay);
}

}  // namespace

void RunFrameLoop() {
  StartLoop();
  // The schedule starts just before the first frame. It is not started when there is no cap.
  if (FrameCap.fps != 0) StartPacing(FrameCap, timeGetTime());
  do {
    RunFrame();
    ++FrameLoop.frameNumber;
    if (FrameEndHook != nullptr) FrameEndHook(FrameLoop.frameNumber);
    // A destroyed window has taken the display with it: end the scene.
    if (WindowDestroyed) FrameLoop.running = 0;
    PaceFrame();
  } while (FrameLoop.running);
  // The profile file is written once, after the last frame.
  Profiler.WriteProfileFile();
}

void RunSession() {
  // The archive path must be chosen before LoadResources extracts anything. The cap must be read
  // before RunFrameLoop tests it.
  ChooseArchivePath();
  ReadFrameCap();
  CopyText(PasswordBase, kPasswordBaseText, sizeof PasswordBase);
  LoadResources();
  RunFrameLoop();
  // A black frame is shown before the sprite banks are freed.
  std::memset(BackBuffer, 0, sizeof BackBuffer);
  Present();
  FreeSpriteBanks();
}
