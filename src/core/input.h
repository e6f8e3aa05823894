// input.h: the global input state kept by the window procedure.
#pragma once
#include <cstdint>

struct CharInputRecord {
  int32_t code;
  int32_t arrived;
};

struct MouseStateRecord {
  int32_t x;
  int32_t y;
  uint8_t left;
  uint8_t right;
};

extern uint8_t KeyState[256];  // 1 while the key with that virtual-key code is down
extern int32_t LastKeyDown;
extern CharInputRecord CharInput;
extern MouseStateRecord MouseState;

// Dispatches every waiting window message; never blocks. Returns 0.
int PumpMessages();
