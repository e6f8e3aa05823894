// profiler_list.h: the profiler's on-screen list.
#pragma once

// Draws every section's line ("NAME 3ms %100.0") into the BackBuffer, one
// 16-pixel row each from y = 100, indented 16 pixels per level, on a box of
// colour 1; nothing until the profiler has closed a frame.
void DrawProfileList();
