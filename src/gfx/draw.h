// draw.h: solid-colour primitives with inclusive corners.
#pragma once

void DrawVLine(int x, int y1, int y2, int colour);
void FillRect(int x1, int y1, int x2, int y2, int colour);
void DrawRect(int x1, int y1, int x2, int y2, int colour);
void FillChecker(int x1, int y1, int x2, int y2, int colour);
