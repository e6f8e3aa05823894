// hot_keys.cpp: the keys a backend keeps for itself: Alt+Enter (full-screen or window) and F12 (screenshot).
#include "common/platform.h"

HotKey HotKeyFor(uint8_t virtualKey, int altHeld) {
  if (virtualKey == VK_RETURN && altHeld) return HotKeyWindowToggle;
  if (virtualKey == VK_F12) return HotKeyScreenshot;
  return HotKeyNone;
}
