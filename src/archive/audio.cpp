// The multimedia predictor: predicts each byte from the channel's recent deltas.
#include "audio.h"

static int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// Error sums 1..10 try each weight one lower (odd) or one higher (even); the
// weights then step toward whichever sum stayed smallest.
static void AdaptWeights(AudioChannelState& s) {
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

uint8_t PredictAudioByte(AudioChannelState& s, int32_t& sharedDelta, uint32_t delta) {
  s.byteCount = int32_t(uint32_t(s.byteCount) + 1);  // wraps instead of overflowing
  s.delta[3] = s.delta[2];
  s.delta[2] = s.delta[1];
  s.delta[1] = s.lastDelta - s.delta[0];
  s.delta[0] = s.lastDelta;
  // Wrapping arithmetic on purpose: weights and deltas are small, but the sum is
  // formed in unsigned so that no input can overflow a signed value.
  uint32_t sum = uint32_t(s.lastByte) * 8u + uint32_t(s.weight[0]) * uint32_t(s.delta[0]) +
                 uint32_t(s.weight[1]) * uint32_t(s.delta[1]) + uint32_t(s.weight[2]) * uint32_t(s.delta[2]) +
                 uint32_t(s.weight[3]) * uint32_t(s.delta[3]) + uint32_t(s.weight[4]) * uint32_t(sharedDelta);
  uint32_t predicted = uint32_t(int32_t(sum) >> 3) & 0xFF;
  uint8_t byte = uint8_t(predicted - delta);

  int32_t d = int32_t(int8_t(uint8_t(delta))) * 8;
  const int32_t terms[5] = {s.delta[0], s.delta[1], s.delta[2], s.delta[3], sharedDelta};
  s.error[0] += Abs32(d);
  for (int j = 0; j < 5; j++) {
    s.error[2 * j + 1] += Abs32(d - terms[j]);
    s.error[2 * j + 2] += Abs32(d + terms[j]);
  }

  s.lastDelta = int32_t(int8_t(uint8_t(byte - uint8_t(s.lastByte))));
  sharedDelta = s.lastDelta;
  s.lastByte = byte;
  if ((s.byteCount & 31) == 0) AdaptWeights(s);
  return byte;
}
