// The multimedia predictor: one adaptive linear predictor per interleaved channel.
#pragma once
#include <cstdint>
#include <cstring>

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

// Steps one weight toward the smallest error sum and restarts the sums (every 32
// bytes). Error sums 1..10 try each weight one lower (odd) or one higher (even);
// the lowest index wins ties. Inline, so the per-byte loop around it makes no call.
inline void AdaptAudioWeights(AudioChannelState& s) {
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

// Four 32-bit lanes: GCC and Clang keep them in one SIMD register where the target
// has them and lower them to plain integer code where it has not.
typedef uint32_t AudioLanes __attribute__((vector_size(16)));
typedef int32_t AudioSignedLanes __attribute__((vector_size(16)));

// |v| per lane, without branches: the sign mask flips and then corrects the lane.
// In place, as a vector passed or returned by value would change the calling
// convention on targets without SIMD registers.
inline void AudioAbsLanes(AudioLanes& v) {
  AudioLanes sign = AudioLanes(AudioSignedLanes(v) >> 31);
  v = (v ^ sign) - sign;
}

// The same for one value held as unsigned (the difference of two 32-bit values).
inline uint32_t AudioAbs(uint32_t v) {
  uint32_t sign = uint32_t(int32_t(v) >> 31);
  return (v ^ sign) - sign;
}

// Adds one byte's scaled error d to the eleven sums: E0 as predicted, and the
// errors each weight would have made one lower (odd) or one higher (even). The
// four recent deltas go through one lane each; the sums wrap as unsigned values.
inline void AddAudioErrors(AudioChannelState& s, int32_t d, int32_t sharedDelta) {
  AudioLanes deltas, firstSums, secondSums;
  std::memcpy(&deltas, s.delta, sizeof deltas);
  AudioLanes lower = uint32_t(d) - deltas;   // |d - Dj|: Wj one lower
  AudioLanes higher = uint32_t(d) + deltas;  // |d + Dj|: Wj one higher
  AudioAbsLanes(lower);
  AudioAbsLanes(higher);
  // Interleaved as the sums lie: E1, E2, E3, E4 and E5, E6, E7, E8.
  std::memcpy(&firstSums, s.error + 1, sizeof firstSums);
  std::memcpy(&secondSums, s.error + 5, sizeof secondSums);
  firstSums += AudioLanes{lower[0], higher[0], lower[1], higher[1]};
  secondSums += AudioLanes{lower[2], higher[2], lower[3], higher[3]};
  std::memcpy(s.error + 1, &firstSums, sizeof firstSums);
  std::memcpy(s.error + 5, &secondSums, sizeof secondSums);
  // E0 as predicted; E9 and E10 for W5, which is paired with the shared delta.
  s.error[0] = int32_t(uint32_t(s.error[0]) + AudioAbs(uint32_t(d)));
  s.error[9] = int32_t(uint32_t(s.error[9]) + AudioAbs(uint32_t(d) - uint32_t(sharedDelta)));
  s.error[10] = int32_t(uint32_t(s.error[10]) + AudioAbs(uint32_t(d) + uint32_t(sharedDelta)));
}

// Turns one coded correction (0..255) into the channel's next byte and adapts the
// channel's weights every 32 bytes. Pure in the state passed in: sharedDelta is the
// last delta of whichever channel produced the previous byte. Inline: the decoder
// runs it once per multimedia byte.
inline uint8_t PredictAudioByte(AudioChannelState& s, int32_t& sharedDelta, uint32_t delta) {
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

  AddAudioErrors(s, int32_t(int8_t(uint8_t(delta))) * 8, sharedDelta);

  s.lastDelta = int32_t(int8_t(uint8_t(byte - uint8_t(s.lastByte))));
  sharedDelta = s.lastDelta;
  s.lastByte = byte;
  if ((s.byteCount & 31) == 0) AdaptAudioWeights(s);
  return byte;
}
