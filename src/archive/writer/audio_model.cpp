// Multimedia mode on the encoding side: predictor replay, channel trials and the quick screen.
#include "archive/writer/audio_model.h"

#include <cstring>

void ResetAudioCoder(AudioCoderState& state)
{
    std::memset(&state, 0, sizeof(state));
}

uint8_t PredictedAudioByte(const AudioChannelState& s, int32_t sharedDelta)
{
    // The deltas as the decoder shifts them before it predicts, and its sum.
    uint32_t d0 = uint32_t(s.lastDelta);
    uint32_t d1 = uint32_t(s.lastDelta - s.delta[0]);
    uint32_t d2 = uint32_t(s.delta[1]);
    uint32_t d3 = uint32_t(s.delta[2]);
    uint32_t sum = uint32_t(s.lastByte) * 8u + uint32_t(s.weight[0]) * d0 + uint32_t(s.weight[1]) * d1 +
                   uint32_t(s.weight[2]) * d2 + uint32_t(s.weight[3]) * d3 + uint32_t(s.weight[4]) * uint32_t(sharedDelta);
    return uint8_t(uint32_t(int32_t(sum) >> 3));
}

int AudioStartChannel(const AudioCoderState& state, int channels)
{
    return state.current < channels ? state.current : 0;
}

void EncodeAudioBytes(AudioCoderState& state, const uint8_t* bytes, uint32_t n, int channels,
                      std::vector<CodeOp>& ops, SetCounts& counts)
{
    int ch = AudioStartChannel(state, channels);
    for (uint32_t i = 0; i < n; ++i) {
        // The correction is whatever turns the prediction into the wanted byte.
        uint32_t delta = uint8_t(PredictedAudioByte(state.channel[ch], state.sharedDelta) - bytes[i]);
        PredictAudioByte(state.channel[ch], state.sharedDelta, delta);
        uint16_t symbol = uint16_t(ch * AudioTableSize + int(delta));
        ops.push_back({symbol, 0, 0});
        counts[symbol]++;
        ch = ch + 1 == channels ? 0 : ch + 1;
    }
    state.current = ch;
}

void AudioScreenBits(const uint8_t* bytes, uint32_t n, double bits[AudioMaxChannels])
{
    for (uint32_t stride = 1; stride <= AudioMaxChannels; ++stride) {
        bits[stride - 1] = 8.0 * n;
        if (n <= stride)
            continue;
        uint32_t hist[256] = {};
        for (uint32_t i = stride; i < n; ++i)
            hist[uint8_t(bytes[i] - bytes[i - stride])]++;
        bits[stride - 1] = EntropyBits(hist, 0, 256);
    }
}
