// The multimedia predictor: one adaptive linear predictor per interleaved channel.
#pragma once
#include <cstdint>

// 23 signed 32-bit values in this order: five weights, four recent deltas, the last
// delta, eleven error sums, the byte count and the last byte.
struct AudioChannelState {
  int32_t weight[5];
  int32_t delta[4];
  int32_t lastDelta;
  int32_t error[11];
  int32_t byteCount;
  int32_t lastByte;
};

constexpr int AudioMaxChannels = 4;

// Steps one weight toward the smallest error sum and restarts the sums (every 32 bytes).
void AdaptAudioWeights(AudioChannelState& channel);

// Turns one coded correction (0..255) into the channel's next byte and adapts the
// channel's weights every 32 bytes. Pure in the state passed in: sharedDelta is the
// last delta of whichever channel produced the previous byte. Inline: the decoder
// runs it once per multimedia byte.
inline uint8_t PredictAudioByte(AudioChannelState& s, int32_t& sharedDelta, uint32_t delta) {
  auto abs32 = [](int32_t v) { return v < 0 ? -v : v; };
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

  // Error sums: as predicted (0), and with each weight one lower (odd) or higher (even).
  int32_t d = int32_t(int8_t(uint8_t(delta))) * 8;
  s.error[0] += abs32(d);
  s.error[1] += abs32(d - s.delta[0]);
  s.error[2] += abs32(d + s.delta[0]);
  s.error[3] += abs32(d - s.delta[1]);
  s.error[4] += abs32(d + s.delta[1]);
  s.error[5] += abs32(d - s.delta[2]);
  s.error[6] += abs32(d + s.delta[2]);
  s.error[7] += abs32(d - s.delta[3]);
  s.error[8] += abs32(d + s.delta[3]);
  s.error[9] += abs32(d - sharedDelta);
  s.error[10] += abs32(d + sharedDelta);

  s.lastDelta = int32_t(int8_t(uint8_t(byte - uint8_t(s.lastByte))));
  sharedDelta = s.lastDelta;
  s.lastByte = byte;
  if ((s.byteCount & 31) == 0) AdaptAudioWeights(s);
  return byte;
}
