// globals.cpp: the global objects whose initialisers must run in a fixed
// order. C++ runs initialisers within one translation unit in definition
// order, so they all live here, in that order.
#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "core/profiler.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"

ExtractedFileRecord ExtractedFile;  // 1: no buffer, size 0
ProfilerState Profiler;             // 2: frame count 0, no finished frame
StatuWindowState StatuWindow;       // 3: InitStatuWindow
SayWindowState SayWindow;           // 4: InitSayWindow
GameMapState GameMap;               // 5: scroll (0, 0), mask row offsets
SnowFieldState SnowField;           // 6: InitSnowField, first user of NextRandom
HeroState Hero;                     // 7: InitHero
