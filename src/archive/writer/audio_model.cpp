// Multimedia mode on the encoding side: predictor replay, channel trials and the quick screen.
#include "archive/writer/audio_model.h"

#include <cstring>

void ResetAudioCoder(AudioCoderState& state)
{
    std::memset(&state, 0, sizeof(state));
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
        // The prediction is what a zero correction would give; the correction
        // is then whatever turns it into the wanted byte.
        AudioChannelState probe = state.channel[ch];
        int32_t probeShared = state.sharedDelta;
        uint8_t predicted = PredictAudioByte(probe, probeShared, 0);
        uint32_t delta = uint8_t(predicted - bytes[i]);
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
