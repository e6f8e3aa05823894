// profiler_list.cpp: the profiler's on-screen list, one boxed line per section.
#include "game/profiler_list.h"

#include "core/profiler.h"
#include "text/text.h"

namespace {

constexpr int kListTop = 100;
constexpr int kListLeft = 20;
constexpr int kLineHeight = 16;
constexpr int kIndentWidth = 16;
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
    // The box reaches x + 8 x the text's length and y + 16, both included.
    DrawBoxedText(x, y, kTextColour, kBoxColour, line);
  }
}
