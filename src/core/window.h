// window.h: the game window, its window procedure and the window the display is opened on.
#pragma once
#include "core/winapi.h"

extern const char kGameTitle[];       // the window class name
extern const char kGameWindowName[];  // the title shown: the name and the version
extern HWND MainWindow;
// Set when the window system destroys the window; the frame loop then ends
// after the frame in progress.
extern int WindowDestroyed;

// Registers the window class and creates the borderless pop-up window the
// display takes exclusive control through; the handle is kept in MainWindow.
HWND CreateGameWindow(HINSTANCE instance);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
