// profiler_list.cpp: the profiler's on-screen list, one boxed line per section.
#include "game/profiler_list.h"

#include <cstring>

#include "core/profiler.h"
#include "gfx/draw.h"
#include "text/text.h"

namespace {

constexpr int kListTop = 100;
constexpr int kListLeft = 20;
constexpr int kLineHeight = 16;
constexpr int kIndentWidth = 16;
constexpr int kGlyphWidth = 8;
constexpr int kBoxColour = 1;
constexpr int kTextColour = 0;

}  // namespace

void DrawProfileList() {
  if (!Profiler.finished || Profiler.sectionCount == 0) return;
  char line[kProfileLineSize];
  for (int n = 0; n < Profiler.sectionCount; ++n) {
    const int y = kListTop + kLineHeight * n;
    const int x = kListLeft + kIndentWidth * Profiler.depths[n];
    Profiler.FormatLine(n, line, sizeof line);
    const int length = static_cast<int>(std::strlen(line));
    FillRect(x, y, x + kGlyphWidth * length, y + kLineHeight, kBoxColour);
    DrawText(x, y, 0, kTextColour, "%s", line);
  }
}
