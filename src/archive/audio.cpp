// The multimedia predictor's weight adaptation (the per-byte step is inline in audio.h).
#include "audio.h"

// Error sums 1..10 try each weight one lower (odd) or one higher (even); the
// weights then step toward whichever sum stayed smallest, the lowest index winning ties.
void AdaptAudioWeights(AudioChannelState& s) {
  int best = 0;
  for (int k = 1; k < 11; k++)
    if (uint32_t(s.error[k]) < uint32_t(s.error[best])) best = k;
  for (int k = 0; k < 11; k++) s.error[k] = 0;
  if (best == 0) return;
  int32_t& w = s.weight[(best - 1) / 2];
  if (best & 1) {
    if (w >= -16) w--;
  } else if (w < 16) {
    w++;
  }
}
