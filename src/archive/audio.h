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

// ---- the predictor laid out for the decoder's runs of many bytes -------------
// Bit-identical to PredictAudioByte. The state is held in plain scalars, and
// instead of eleven running error sums per byte, each byte's scaled error and
// the values it is compared with are kept until the channel's next adaptation
// (at most 32 bytes), when the sums are formed eight bytes at a time. Sums wrap
// as unsigned values, so the order in which the bytes are added does not matter.

constexpr uint32_t AudioAdaptPeriod = 32;

struct AudioRunChannel {
  int32_t weight[5];
  uint32_t lastByte;
  uint32_t byteCount;  // bytes before the kept ones
  uint32_t pending;    // bytes kept since the last adaptation or the run's start
  uint32_t limit;      // the count of kept bytes at which the next adaptation falls
  uint32_t error[11];  // the sums without the kept bytes
  // Per kept byte i: its scaled error, the shared delta it saw, and its D1 at
  // keptD1[4 + i]; D2 to D4 are the changes of D1 over the bytes before, so four
  // slots of history lead, and the slot after the last kept byte holds the next
  // byte's D1 (the channel's last delta). All fit 16 bits: errors within +-1024,
  // deltas within +-255, the history within +-900, the terms |error +- delta|
  // within 1279, and a lane's sum of them over at most four bytes.
  int16_t keptError[AudioAdaptPeriod];
  int16_t keptShared[AudioAdaptPeriod];
  int16_t keptD1[4 + AudioAdaptPeriod + 1];
};

inline void LoadAudioRunChannel(AudioRunChannel& c, const AudioChannelState& s) {
  std::memcpy(c.weight, s.weight, sizeof c.weight);
  c.lastByte = uint32_t(s.lastByte);
  c.byteCount = uint32_t(s.byteCount);
  c.pending = 0;
  c.limit = AudioAdaptPeriod - (c.byteCount & (AudioAdaptPeriod - 1));
  for (int k = 0; k < 11; k++) c.error[k] = uint32_t(s.error[k]);
  // Slots past the kept bytes are read by the last short step and masked out.
  std::memset(c.keptError, 0, sizeof c.keptError);
  std::memset(c.keptShared, 0, sizeof c.keptShared);
  std::memset(c.keptD1, 0, sizeof c.keptD1);
  c.keptD1[4] = int16_t(s.lastDelta);
  c.keptD1[3] = int16_t(s.delta[0]);
  c.keptD1[2] = int16_t(s.delta[0] - s.delta[1]);
  c.keptD1[1] = int16_t(s.delta[0] - s.delta[1] - s.delta[2]);
  c.keptD1[0] = int16_t(s.delta[0] - s.delta[1] - s.delta[2] - s.delta[3]);
}

// Eight 16-bit lanes, one kept byte each.
typedef uint16_t AudioWordLanes __attribute__((vector_size(16)));
typedef int16_t AudioSignedWordLanes __attribute__((vector_size(16)));

// Adds |v| (per lane, without branches), masked, to a sum. Vectors go by
// reference: by value they would change the calling convention on targets
// without SIMD registers.
inline void AddAbsLanes(AudioWordLanes& sum, const AudioWordLanes& v, const AudioWordLanes& mask) {
  AudioWordLanes sign = AudioWordLanes(AudioSignedWordLanes(v) >> 15);
  sum += ((v ^ sign) - sign) & mask;
}

inline uint32_t AudioLaneTotal(const AudioWordLanes& v) {
  uint32_t total = 0;
  for (int k = 0; k < 8; k++) total += v[k];
  return total;
}

// Eight kept bytes from slot i on, lanes outside `mask` left out, into the sums.
__attribute__((always_inline)) inline void AddKeptErrors(const AudioRunChannel& c, uint32_t i,
                                                         const AudioWordLanes& mask, AudioWordLanes e[11]) {
  AudioWordLanes d, v1, p1, p2, p3, vs;
  std::memcpy(&d, c.keptError + i, sizeof d);
  std::memcpy(&v1, c.keptD1 + 4 + i, sizeof d);
  std::memcpy(&p1, c.keptD1 + 3 + i, sizeof d);
  std::memcpy(&p2, c.keptD1 + 2 + i, sizeof d);
  std::memcpy(&p3, c.keptD1 + 1 + i, sizeof d);
  std::memcpy(&vs, c.keptShared + i, sizeof d);
  const AudioWordLanes v2 = v1 - p1, v3 = p1 - p2, v4 = p2 - p3;
  // Odd sums: a weight one lower; even sums: one higher.
  AddAbsLanes(e[0], d, mask);
  AddAbsLanes(e[1], d - v1, mask);
  AddAbsLanes(e[2], d + v1, mask);
  AddAbsLanes(e[3], d - v2, mask);
  AddAbsLanes(e[4], d + v2, mask);
  AddAbsLanes(e[5], d - v3, mask);
  AddAbsLanes(e[6], d + v3, mask);
  AddAbsLanes(e[7], d - v4, mask);
  AddAbsLanes(e[8], d + v4, mask);
  AddAbsLanes(e[9], d - vs, mask);
  AddAbsLanes(e[10], d + vs, mask);
}

// Adds the kept bytes' errors to the sums, eight bytes per step; in a last short
// step the lanes past the last kept byte are masked out.
inline void FoldAudioErrors(AudioRunChannel& c) {
  const uint32_t n = c.pending, whole = n & ~7u;
  const AudioWordLanes all = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  AudioWordLanes e[11];
  for (AudioWordLanes& v : e) v = all ^ all;
  for (uint32_t i = 0; i < whole; i += 8) AddKeptErrors(c, i, all, e);
  if (n > whole) {
    const AudioWordLanes lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const AudioWordLanes mask = AudioWordLanes(lanes < AudioWordLanes(all & uint16_t(n - whole)));
    AddKeptErrors(c, whole, mask, e);
  }
  for (int k = 0; k < 11; k++) c.error[k] += AudioLaneTotal(e[k]);
  // The last four D1 and the next one lead the following bytes.
  std::memmove(c.keptD1, c.keptD1 + n, 5 * sizeof c.keptD1[0]);
  c.byteCount += n;
  c.pending = 0;
}

inline void StoreAudioRunChannel(AudioRunChannel& c, AudioChannelState& s) {
  FoldAudioErrors(c);
  std::memcpy(s.weight, c.weight, sizeof c.weight);
  const int16_t* k = c.keptD1;
  s.delta[0] = k[3];
  s.delta[1] = k[3] - k[2];
  s.delta[2] = k[2] - k[1];
  s.delta[3] = k[1] - k[0];
  s.lastDelta = k[4];
  s.byteCount = int32_t(c.byteCount);
  s.lastByte = int32_t(c.lastByte);
  for (int j = 0; j < 11; j++) s.error[j] = int32_t(c.error[j]);
}

// The adaptation of AdaptAudioWeights: the smallest sum, the lowest index on a
// tie, found without branches; the sums restart.
__attribute__((noinline)) inline void AdaptAudioRunChannel(AudioRunChannel& c) {
  FoldAudioErrors(c);
  uint32_t best = 0, bestSum = c.error[0];
  for (uint32_t k = 1; k < 11; k++) {
    bool smaller = c.error[k] < bestSum;
    best = smaller ? k : best;
    bestSum = smaller ? c.error[k] : bestSum;
  }
  for (uint32_t& e : c.error) e = 0;
  c.limit = AudioAdaptPeriod;
  if (best == 0) return;
  int32_t& w = c.weight[(best - 1) / 2];
  if (best & 1) {
    if (w >= -16) w--;
  } else if (w < 16) {
    w++;
  }
}

// PredictAudioByte for a run channel; always inlined into the decoder's loops,
// where it is the work of every multimedia byte.
__attribute__((always_inline)) inline uint8_t PredictAudioRunByte(AudioRunChannel& c, int32_t& sharedDelta,
                                                                  uint32_t delta) {
  const uint32_t i = c.pending;
  int16_t* const history = c.keptD1 + i;
  const int32_t d1 = history[4], p1 = history[3], p2 = history[2], p3 = history[1];
  uint32_t sum = c.lastByte * 8u + uint32_t(c.weight[0]) * uint32_t(d1) + uint32_t(c.weight[1]) * uint32_t(d1 - p1) +
                 uint32_t(c.weight[2]) * uint32_t(p1 - p2) + uint32_t(c.weight[3]) * uint32_t(p2 - p3) +
                 uint32_t(c.weight[4]) * uint32_t(sharedDelta);
  const uint8_t byte = uint8_t(uint32_t(int32_t(sum) >> 3) - delta);
  c.keptError[i] = int16_t(int8_t(uint8_t(delta)) * 8);
  c.keptShared[i] = int16_t(sharedDelta);
  const int32_t lastDelta = int8_t(uint8_t(byte - uint8_t(c.lastByte)));
  history[5] = int16_t(lastDelta);  // the next byte's D1
  sharedDelta = lastDelta;
  c.lastByte = byte;
  c.pending = i + 1;
  if (i + 1 == c.limit) AdaptAudioRunChannel(c);
  return byte;
}
