// display_device.h: the display's objects and the surface description the shell keeps.
#pragma once
#include <cstdint>

#include "core/winapi.h"

struct DisplayDeviceRecord {
  IDirectDraw* directDraw;        // null until opened
  IDirectDrawSurface* primary;    // null until opened
  DDSURFACEDESC desc;             // from the latest lock; lPitch is the row distance
  uint8_t* surface;               // lpSurface of the latest lock
};
extern DisplayDeviceRecord DisplayDevice;
