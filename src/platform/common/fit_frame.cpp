// fit_frame.cpp: where the 640 x 480 frame lands on a screen of any size.
#include "common/platform.h"

ViewRect FitFrame(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return ViewRect{0, 0, 0, 0};
  int w = 0;
  int h = 0;
  const int scaleX = outputWidth / kFrameWidth;
  const int scaleY = outputHeight / kFrameHeight;
  const int scale = scaleX < scaleY ? scaleX : scaleY;
  if (scale >= 1) {
    w = kFrameWidth * scale;
    h = kFrameHeight * scale;
  } else if (outputWidth * 3 <= outputHeight * 4) {
    // Too small for a whole-number scale: shrink, the width deciding.
    w = outputWidth / 4 * 4;
    h = w / 4 * 3;
  } else {
    h = outputHeight / 3 * 3;
    w = h / 3 * 4;
  }
  return ViewRect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}
