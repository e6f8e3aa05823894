// Multimedia mode on the encoding side: predictor replay, channel trials and the quick screen.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/audio.h"
#include "archive/writer/code_ops.h"

// The decoder's multimedia state as the encoder mirrors it.
struct AudioCoderState {
    AudioChannelState channel[AudioMaxChannels];
    int32_t sharedDelta;
    int current;  // channel of the next multimedia byte
};

void ResetAudioCoder(AudioCoderState& state);

// The byte the decoder predicts next for this channel (a correction of 0 gives it).
uint8_t PredictedAudioByte(const AudioChannelState& channel, int32_t sharedDelta);

// Channel a multimedia set of this many channels starts on (the decoder keeps
// the current channel while it is below the channel count).
int AudioStartChannel(const AudioCoderState& state, int channels);

// Codes bytes[0, n) as multimedia symbols with the given channel count,
// advancing state exactly as the decoder will, appending ops and counting them.
void EncodeAudioBytes(AudioCoderState& state, const uint8_t* bytes, uint32_t n, int channels,
                      std::vector<CodeOp>& ops, SetCounts& counts);

// Order-0 bits of the bytes' differences at each stride 1..4 (bits[stride - 1]):
// a cheap hint of whether prediction can pay at all, and with how many channels.
void AudioScreenBits(const uint8_t* bytes, uint32_t n, double bits[AudioMaxChannels]);
