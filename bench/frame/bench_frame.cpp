// bench_frame.cpp: times every step of full scene frames on the headless platform next to the memcpy floor of one frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "gfx/sprites.h"
#include "headless/headless.h"
#include "core/display.h"
#include "core/window.h"
#include "core/input.h"
#include "core/profiler.h"
#include "game/profiler_list.h"
#include "game/session.h"
#include "text/text.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmFrames = 50;
constexpr int kFrames = 2000;  // a second argument may ask for fewer (profiling runs)
constexpr int kFrameBytes = 640 * 480;
constexpr double kRatioGoal = 1.5;  // frame time at most 1.5 x the memcpy floor

// The frame loop's twelve sections, with their nesting.
enum Section { kMain, kMessage, kDraw, kBackground, kHero, kSnow, kStatu, kSay, kSayBox, kSayIllust, kList, kFlip, kCount };
const SectionInfo kSections[kCount] = {
    {"MAINLOOP", 0},         {"MESSAGE PROCESS", 1},  {"DRAW", 1},           {"DRAW BACKGROUND", 2},
    {"DRAW HERO", 2},        {"SPREAD SNOW", 2},      {"DRAW STATU WINDOW", 2}, {"DRAW SAY WINDOW", 2},
    {"DRAW SAY BOX", 3},     {"DRAW SAY ILLERST", 3}, {"PRINT PROFILE LIST", 2}, {"FLIPING", 2},
};

// Wall-clock twins of the profiler's sections (the headless timer is stepped, not real).
struct SectionClock {
  Clock::time_point start[kCount];
  double frameUs[kCount];  // this frame's time of each section
};
SectionClock Timing;

int ShowProfile = 1;

// DRAW SAY BOX and DRAW SAY ILLERST are bracketed inside DrawSayWindow with
// the stepped headless timer, so only their sum, DRAW SAY WINDOW, is timed here.
void Begin(int n) {
  Profiler.BeginSection(n);
  Timing.start[n] = Clock::now();
}
void End(int n) {
  Timing.frameUs[n] = std::chrono::duration<double, std::micro>(Clock::now() - Timing.start[n]).count();
  Profiler.EndSection(n);
}

uint32_t Seed = 12345;
int Rand(int n) {
  Seed = Seed * 1103515245u + 12345u;
  return static_cast<int>((Seed >> 16) % static_cast<uint32_t>(n));
}

void PutLE32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A frame shaped like a figure: an ellipse of shaded colours, `key` outside.
void AddEllipseFrame(std::vector<uint8_t>& file, int w, int h, int base, uint8_t key) {
  PutLE32(file, w);
  PutLE32(file, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
      const bool inside = dx * dx + dy * dy <= 1.0;
      file.push_back(inside ? static_cast<uint8_t>(base + (x / 3 + y / 5) % 8) : key);
    }
  }
}

void LoadEllipseBank(int bank, int frames, int w, int h, int base, uint8_t key) {
  static const char kMagic[] = "Tolvamiren ANI FILE VER 2.0";
  std::vector<uint8_t> file(kMagic, kMagic + 28);
  PutLE32(file, frames);
  for (int f = 0; f < frames; ++f) AddEllipseFrame(file, w - (f % 3), h, base + 8 * (f % 3), key);
  LoadSpriteBank(bank, file.data(), static_cast<uint32_t>(file.size()));
}

void SetBit(uint8_t* mask, int x, int y) {
  if (x < 0 || y < 0 || x >= kMapSize || y >= kMapSize) return;
  mask[y * kMaskRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// A snowy map: shaded ground, tree trunks in the collision mask and round
// tree crowns in the foreground mask.
void BuildMap() {
  for (int y = 0; y < kMapSize; ++y)
    for (int x = 0; x < kMapSize; ++x) GameMap.image[y * kMapSize + x] = static_cast<uint8_t>(16 + (x / 7 + y / 11 + Rand(3)) % 16);
  for (int t = 0; t < 60; ++t) {
    const int cx = Rand(kMapSize), cy = Rand(kMapSize), r = 25 + Rand(40);
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) SetBit(GameMap.foreground, x, y);
    for (int y = cy + r - 10; y <= cy + r + 20; ++y)
      for (int x = cx - 6; x <= cx + 6; ++x) SetBit(GameMap.collision, x, y);
  }
  for (int i = 0; i < 256; ++i) {
    Palette[i][0] = static_cast<uint8_t>(i % 64);
    Palette[i][1] = static_cast<uint8_t>((i * 3) % 64);
    Palette[i][2] = static_cast<uint8_t>((i * 7) % 64);
  }
  ApplyPalette();
}

void BuildAssets() {
  ResetSpriteBanks();
  LoadEllipseBank(0, 12, 48, 108, 176, 255);  // hero
  LoadEllipseBank(1, 7, 8, 8, 240, 0);        // snow
  LoadEllipseBank(2, 1, 220, 80, 64, 255);    // status picture
  LoadEllipseBank(3, 1, 16, 16, 72, 255);     // items, never drawn
  LoadEllipseBank(4, 1, 620, 120, 80, 255);   // say box size
  LoadEllipseBank(5, 1, 64, 64, 88, 255);     // face
  LoadEllipseBank(6, 6, 16, 16, 96, 255);     // next-line marker
  LoadEllipseBank(7, 1, 200, 230, 104, 255);  // illustration
  std::vector<uint8_t> font(kEnglishFontSize);
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(Rand(256) & Rand(256));
  LoadEnglishFont(font.data(), static_cast<uint32_t>(font.size()));
  BuildMap();
}

// The game's own assets, when an archive is given: fonts, banks and the map.
bool LoadArchiveAssets(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  std::snprintf(ArchivePath, sizeof ArchivePath, "%s", path);
  std::snprintf(PasswordBase, sizeof PasswordBase, "%s", kPasswordBaseText);
  LoadResources();
  LoadMapImage("falling.pcx", GameMap.image);
  const int masks = LoadBitMask("falling.chk", GameMap.collision) + LoadBitMask("falling.rdr", GameMap.foreground);
  return SpriteBankTable[0].count > 0 && masks == 2;
}

int OpenHeadlessDisplay() {
  HeadlessReset();
  CreateGameWindow(nullptr);
  return InitDisplay();
}

// The hero wanders: a new arrow key every 60 frames, posted as key messages.
void ScriptKeys(int frame) {
  static const int kKeys[4] = {0x27, 0x28, 0x25, 0x26};
  if (frame % 60 != 0) return;
  HeadlessKeyUp(kKeys[(frame / 60 + 3) % 4]);
  HeadlessKeyDown(kKeys[(frame / 60) % 4]);
}

// One frame, step for step as the frame loop composes it.
void ComposeFrame(int frame) {
  ScriptKeys(frame);
  Begin(kMain);
  Begin(kMessage);
  PumpMessages();
  ReadMoveKeys();
  // The control keys, as the loop tests them; ESC is never sent here.
  if (KeyState[112]) ShowProfile = 1;
  if (KeyState[113]) ShowProfile = 0;
  UpdateHero(Hero);
  End(kMessage);
  Begin(kDraw);
  Begin(kBackground);
  CopyMapView();
  End(kBackground);
  Begin(kHero);
  DrawHero();
  End(kHero);
  Begin(kSnow);
  SpreadSnow();
  OverlayForeground();
  End(kSnow);
  Begin(kStatu);
  DrawStatuWindow();
  End(kStatu);
  Begin(kSay);
  DrawSayWindow();
  End(kSay);
  Begin(kList);
  if (ShowProfile) DrawProfileList();
  End(kList);
  DrawText(0, 460, 0, 15, "frame : %u", 100u);
  Begin(kFlip);
  Present();
  End(kFlip);
  End(kDraw);
  End(kMain);
  Profiler.FinishFrame();
}

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// The memory-traffic floor of one frame: four copies of a whole frame.
struct CopyFloor {
  std::vector<uint8_t> from = std::vector<uint8_t>(4 * kFrameBytes, 1), to = std::vector<uint8_t>(4 * kFrameBytes);
  double Run() {
    const Clock::time_point t0 = Clock::now();
    for (int k = 0; k < 4; ++k) std::memcpy(to.data() + k * kFrameBytes, from.data() + k * kFrameBytes, kFrameBytes);
    const double us = Since(t0);
    from[static_cast<size_t>(us) % from.size()] ^= to[kFrameBytes / 2];  // the copies stay observable
    return us;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// SPREAD SNOW's two steps, each timed alone over `rounds` passes: SpreadSnow
// (18000 updates and the draws) next to its one-flake-at-a-time reference
// on a copy of the field, and OverlayForeground. The random source and the
// field are put back afterwards.
void SnowBreakdown(int rounds) {
  static SnowFlake saved[kFlakeCount], copy[kFlakeCount];
  std::memcpy(saved, SnowField.flakes, sizeof saved);
  std::memcpy(copy, SnowField.flakes, sizeof copy);
  const uint32_t savedRandom = RandomState;
  std::vector<double> spread(rounds), plain(rounds), overlay(rounds);
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point t0 = Clock::now();
    SpreadSnow();
    spread[r] = Since(t0);
    t0 = Clock::now();
    for (SnowFlake& flake : copy) {
      for (int i = 0; i < kFlakeUpdatesPerFrame; ++i) UpdateFlake(flake);
      DrawFlake(flake);
    }
    plain[r] = Since(t0);
    t0 = Clock::now();
    OverlayForeground();
    overlay[r] = Since(t0);
  }
  std::memcpy(SnowField.flakes, saved, sizeof saved);
  RandomState = savedRandom;
  std::printf("  SPREAD SNOW parts alone, median / min us:\n");
  std::printf("    SpreadSnow (18000 updates, 3000 draws)  %6.1f / %6.1f\n", Median(spread), Minimum(spread));
  std::printf("    the same one flake at a time            %6.1f / %6.1f\n", Median(plain), Minimum(plain));
  std::printf("    OverlayForeground                       %6.1f / %6.1f\n", Median(overlay), Minimum(overlay));
}

}  // namespace

int main(int argc, char** argv) {
  if (OpenHeadlessDisplay() != 0) {
    std::fprintf(stderr, "bench_frame: the headless display did not open\n");
    return 1;
  }
  const char* archive = argc > 1 ? argv[1] : nullptr;
  const bool fromArchive = archive != nullptr && LoadArchiveAssets(archive);
  if (archive != nullptr && !fromArchive) {
    std::fprintf(stderr, "bench_frame: %s did not give the scene's assets\n", archive);
    return 1;
  }
  if (!fromArchive) BuildAssets();
  Hero.x = 300;
  Hero.y = 300;
  GameMap.SetScroll(-20, 60);
  int32_t numbers[4] = {120, 150, 120, 150};
  StatuWindow.upperValue = &numbers[0];
  StatuWindow.upperMax = &numbers[1];
  StatuWindow.lowerValue = &numbers[2];
  StatuWindow.lowerMax = &numbers[3];
  for (const SectionInfo& info : kSections) Profiler.AddSection(info);

  for (int f = 0; f < kWarmFrames; ++f) ComposeFrame(f);
  // Frames and the copy floor alternate, so both see the same machine load.
  CopyFloor floorCopy;
  const int frames = argc > 2 ? std::max(1, std::min(kFrames, std::atoi(argv[2]))) : kFrames;
  std::vector<double> frameUs(frames), floorUs(frames);
  std::vector<std::vector<double>> sectionUs(kCount, std::vector<double>(frames));
  for (int f = 0; f < frames; ++f) {
    const Clock::time_point t0 = Clock::now();
    ComposeFrame(kWarmFrames + f);
    frameUs[f] = Since(t0);
    floorUs[f] = floorCopy.Run();
    for (int n = 0; n < kCount; ++n) sectionUs[n][f] = Timing.frameUs[n];
  }
  const double frameMedian = Median(frameUs), floorMedian = Median(floorUs);
  const double frameMin = Minimum(frameUs), floorMin = Minimum(floorUs);
  std::printf("bench_frame: %d frames of the scene (3000 flakes x 6 updates, headless present), %s\n", frames,
              fromArchive ? "assets from the archive" : "generated assets");
  std::printf("  frame                          median %8.1f us   min %8.1f us\n", frameMedian, frameMin);
  std::printf("  floor: 4 x 307200-byte memcpy  median %8.1f us   min %8.1f us\n", floorMedian, floorMin);
  // The headline: both sides measured in this run, frame and floor alternating.
  const double ratio = frameMedian / floorMedian;
  std::printf("  frame / floor                  median %8.2f      min %8.2f\n", ratio, frameMin / floorMin);
  std::printf("RATIO frame/floor = %.2f (median frame %.1f us / median floor %.1f us, same run); goal <= %.2f: %s\n",
              ratio, frameMedian, floorMedian, kRatioGoal, ratio <= kRatioGoal ? "met" : "NOT met");
  std::printf("  sections, median us per frame:\n");
  for (int n = 0; n < kCount; ++n) {
    if (n == kSayBox || n == kSayIllust) continue;  // timed only as part of DRAW SAY WINDOW
    std::printf("    %*s%-20s %8.1f\n", 2 * kSections[n].depth, "", kSections[n].name, Median(sectionUs[n]));
  }
  SnowBreakdown(std::max(1, std::min(500, frames / 4)));
  FreeSpriteBanks();
  return 0;
}
