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

// Turns one coded correction (0..255) into the channel's next byte and adapts the
// channel's weights every 32 bytes. Pure in the state passed in: sharedDelta is the
// last delta of whichever channel produced the previous byte.
uint8_t PredictAudioByte(AudioChannelState& channel, int32_t& sharedDelta, uint32_t delta);
