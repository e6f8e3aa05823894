// winapi.h: the one place the shell gets its window-system, DirectDraw and timer declarations from.
#pragma once
#if defined(_WIN32)
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>
// <windows.h> renames DrawText to DrawTextA; here DrawText is always the engine's own (text/text.h).
#undef DrawText
#else
#include "kvwin.h"
#endif
