// session.h: the game session and its frame loop.
#pragma once

extern char ArchivePath[300];
extern char PasswordBase[300];

void RunSession();
void RunFrameLoop();

// Hooks for the headless runner and tests: called after each frame's
// FinishFrame with the 1-based frame number. Null in the game.
extern void (*FrameEndHook)(unsigned frameNumber);
