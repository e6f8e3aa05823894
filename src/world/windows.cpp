// windows.cpp: the status window with its two gauges and the say window with its box, text, marker and illustration.
#include "world/windows.h"

#include <cstring>

#include "gfx/draw.h"
#include "gfx/sprites.h"
#include "core/profiler.h"
#include "core/winapi.h"
#include "text/text.h"

namespace {

constexpr int kStatuBank = 2;
constexpr int kSayBoxBank = 4;
constexpr int kFaceBank = 5;
constexpr int kMarkerBank = 6;
constexpr int kIllustrationBank = 7;

constexpr int kBarLeft = 81;
constexpr int kBarFullLength = 120;
constexpr int kBarColour = 95;
constexpr int kLabelCentre = 140;
constexpr int kLabelColour = 136;
constexpr int kHalfGlyphWidth = 4;

// One gauge's rows inside the status window.
struct GaugeLayout {
  int barTop;
  int barBottom;
  int labelY;
};
constexpr GaugeLayout kGauges[2] = {{20, 26, 30}, {48, 54, 58}};

// The say box's three nested outlines, inset 0, 1 and 2 pixels.
constexpr int kOutlineColours[3] = {250, 122, 108};
constexpr int kCheckerInset = 3;
constexpr int kCheckerColour = 252;
constexpr int kNameColour = 151;
constexpr int kTextColour = 136;
constexpr int kTextLines = 6;
constexpr int kLineHeight = 16;
constexpr int kMarkerSteps = 12;
constexpr char kSampleText[] = "abcdefghijklmnopqrstuvwxyzABCDEFG";

// Profiler sections inside "DRAW SAY WINDOW", which the frame loop brackets.
constexpr int kSectionSayBox = 8;
constexpr int kSectionIllustration = 9;

// value * 120 / maximum, truncated toward zero, into length; false when no
// bar is drawn (a reference not bound, or a maximum of 0 or less). Wide
// arithmetic keeps huge values from overflowing; the clip to the screen makes
// every length past 100000 look the same.
bool BarLength(const int32_t* value, const int32_t* maximum, int& length) {
  if (value == nullptr || maximum == nullptr || *maximum <= 0) return false;
  int64_t wide = static_cast<int64_t>(*value) * kBarFullLength / *maximum;
  if (wide > 100000) wide = 100000;
  if (wide < -100000) wide = -100000;
  length = static_cast<int>(wide);
  return true;
}

// A window corner plus an offset, summed in 64 bits and clamped, so any
// corner and any frame size give coordinates the drawing calls can take.
int At(int64_t corner, int64_t offset) { return ClampDrawCoordinate(corner + offset); }

void DrawGauge(const GaugeLayout& layout, const int32_t* value, const int32_t* maximum) {
  const int64_t x = StatuWindow.x;
  const int64_t y = StatuWindow.y;
  int length = 0;
  if (BarLength(value, maximum, length)) {
    FillRect(At(x, kBarLeft), At(y, layout.barTop), At(x, kBarLeft + length), At(y, layout.barBottom), kBarColour);
  }
  if (value == nullptr || maximum == nullptr) return;
  char label[1024];  // the size wsprintfA may fill
  const int n = wsprintfA(label, "%d/%d", *value, *maximum);
  DrawText(At(x, kLabelCentre - kHalfGlyphWidth * n), At(y, layout.labelY), 0, kLabelColour, "%s", label);
}

void DrawIfLoaded(int bank, int x, int y, int frame) {
  if (frame < 0 || frame >= kFramesPerBank) return;
  DrawSprite(bank, x, y, frame);
}

}  // namespace

StatuWindowState::StatuWindowState() { InitStatuWindow(); }
SayWindowState::SayWindowState() { InitSayWindow(); }

void InitStatuWindow() {
  StatuWindow.x = 10;
  StatuWindow.y = 10;
  StatuWindow.face = 0;
  StatuWindow.upperValue = nullptr;
  StatuWindow.upperMax = nullptr;
  StatuWindow.lowerValue = nullptr;
  StatuWindow.lowerMax = nullptr;
}

void InitSayWindow() {
  SayWindow.x = 9;
  SayWindow.y = 353;
  static const char kDefaultName[] = "QUELDRAX";
  std::memcpy(SayWindow.speakerName, kDefaultName, sizeof kDefaultName);
  for (int i = 0; i < 6; ++i) {
    SayWindow.markerFrames[i] = i;
    SayWindow.markerFrames[6 + i] = 5 - i;
  }
  SayWindow.markerIndex = 0;
}

void DrawStatuWindow() {
  DrawIfLoaded(kStatuBank, StatuWindow.x, StatuWindow.y, 0);
  DrawIfLoaded(kFaceBank, At(StatuWindow.x, 4), At(StatuWindow.y, 4), StatuWindow.face);
  DrawGauge(kGauges[0], StatuWindow.upperValue, StatuWindow.upperMax);
  DrawGauge(kGauges[1], StatuWindow.lowerValue, StatuWindow.lowerMax);
}

void DrawSayWindow() {
  const int64_t x = SayWindow.x;
  const int64_t y = SayWindow.y;
  const int64_t w = SpriteBankTable[kSayBoxBank].width[0];
  const int64_t h = SpriteBankTable[kSayBoxBank].height[0];

  Profiler.BeginSection(kSectionSayBox);
  for (int i = 0; i < 3; ++i) DrawRect(At(x, i), At(y, i), At(x, w - i), At(y, h - i), kOutlineColours[i]);
  FillChecker(At(x, kCheckerInset), At(y, kCheckerInset), At(x, w - kCheckerInset), At(y, h - kCheckerInset),
              kCheckerColour);
  // The name buffer is not trusted to hold its NUL: print at most 39 characters.
  DrawText(At(x, 10), At(y, 7), 0, kNameColour, "[%.39s]", SayWindow.speakerName);
  for (int i = 0; i < kTextLines; ++i) {
    DrawText(At(x, 5), At(y, 25 + kLineHeight * i), 0, kTextColour, "%s", kSampleText);
  }
  if (SayWindow.markerIndex < 0 || SayWindow.markerIndex >= kMarkerSteps) SayWindow.markerIndex = 0;
  DrawIfLoaded(kMarkerBank, At(x, 587), At(y, 86), SayWindow.markerFrames[SayWindow.markerIndex]);
  SayWindow.markerIndex++;
  if (SayWindow.markerIndex >= kMarkerSteps) SayWindow.markerIndex = 0;
  Profiler.EndSection(kSectionSayBox);

  Profiler.BeginSection(kSectionIllustration);
  DrawIfLoaded(kIllustrationBank, At(x, 379), At(y, -230), 0);
  Profiler.EndSection(kSectionIllustration);
}
