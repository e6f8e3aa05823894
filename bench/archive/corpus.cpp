// The benchmark's deterministic corpus: text, 8-bit pictures and sampled sound in several layouts.
#include "corpus.h"

#include <cmath>

namespace {

// A linear congruential generator; uint32_t wraparound takes the state mod 2^32. Next returns the
// top 16 bits, 0..65535.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    }
};

// Forty words; the index formula in Prose always lands in 0..39.
const char* const Words[] = {
    "the",   "snow",  "fell",    "over",   "quiet", "village", "and",    "a",      "lantern", "glowed",
    "warm",  "in",    "window",  "of",     "old",   "inn",     "where",  "hero",   "waited",  "for",
    "north", "wind",  "to",      "settle", "river", "lay",     "frozen", "under",  "bridge",  "stone",
    "night", "long",  "children", "slept", "while", "bells",   "rang",   "softly", "across",  "hills"};

std::vector<uint8_t> Prose(uint32_t size, uint32_t seed)
{
    Lcg rng = {seed};
    std::vector<uint8_t> out;
    bool capital = true;
    while (out.size() < size) {
        // Zipf-like: low word indexes are much more common.
        uint32_t r = rng.Next() % 1000;
        // r is 0..999, and r * r / 1000 skews it low before * 40 / 1000 scales it to 0..39. For
        // example, r = 500 gives 250, then 10, and r = 900 gives 810, then 32. Every r below 500,
        // half of all draws, lands on indexes 0..9.
        uint32_t index = (r * r / 1000) * 40 / 1000;
        std::string w = Words[index];
        // Every word starts with a lowercase ASCII letter, so subtracting 32 gives its capital.
        if (capital)
            w[0] = char(w[0] - 32);
        capital = false;
        out.insert(out.end(), w.begin(), w.end());
        // Out of 20 draws, one ends the sentence, capitalising the next word, and one adds a
        // comma.
        uint32_t p = rng.Next() % 20;
        if (p == 0) {
            out.push_back('.');
            capital = true;
        } else if (p == 1) {
            out.push_back(',');
        }
        // About one separator in 14 is a newline.
        out.push_back(rng.Next() % 14 == 0 ? '\n' : ' ');
    }
    // The last word may overshoot, so the text is cut to exactly size bytes.
    out.resize(size);
    return out;
}

std::vector<uint8_t> ScriptText(uint32_t size, uint32_t seed)
{
    Lcg rng = {seed};
    std::vector<uint8_t> out;
    const char* speakers[] = {"HERO", "INNKEEPER", "GIRL", "OLD MAN"};
    while (out.size() < size) {
        // Only the speaker, a number from 0 to 299 and a face from 0 to 11 vary between lines.
        std::string line = "say(\"" + std::string(speakers[rng.Next() % 4]) + "\", " +
                           std::to_string(rng.Next() % 300) + ", face=" + std::to_string(rng.Next() % 12) + ");\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

// Shaded sky, hills and scattered sprites over 256-colour ramps, with a little dither.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t seed)
{
    Lcg rng = {seed};
    std::vector<uint8_t> out(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The hill line lies about 60% of the way down, bent by two sine waves; the seed
            // shifts one wave's phase, so each picture differs.
            double hill = height * 0.6 + 30 * std::sin(x * 0.013 + seed) + 12 * std::sin(x * 0.051);
            uint8_t v;
            if (y < hill)
                v = uint8_t(16 + (y * 24 / height) + ((x + y) % 4 == 0 && rng.Next() % 3 == 0 ? 1 : 0));
            else
                v = uint8_t(64 + ((y - uint32_t(hill)) / 6) % 16);
            // A 32x32 cell is a sprite when (cell x + cell y + seed) % 7 == 0. Only its top-left
            // 20x24 pixels get colours 128..151.
            if ((x / 32 + y / 32 + seed) % 7 == 0 && (x % 32) < 20 && (y % 32) < 24)
                v = uint8_t(128 + ((x % 32) * 3 + (y % 32)) % 24);  // sprite tiles
            out[size_t(y) * width + x] = v;
        }
    return out;
}

// A few notes with envelopes and a little noise, per channel, 8-bit unsigned or 16-bit signed.
std::vector<uint8_t> Sound(uint32_t frames, int channels, int bytesPerSample, uint32_t seed)
{
    Lcg rng = {seed};
    std::vector<uint8_t> out;
    out.reserve(size_t(frames) * channels * bytesPerSample);
    const double notes[] = {220.0, 261.6, 329.6, 392.0, 440.0, 523.3};
    for (uint32_t f = 0; f < frames; ++f) {
        // 5512 frames per beat is a quarter second at the 22050 frames per second that t assumes;
        // t restarts at 0 on each beat.
        uint32_t beat = f / 5512;
        double t = (f % 5512) / 22050.0;
        // The envelope falls from 1 to about 0.22 by the end of a beat.
        double env = std::exp(-t * 6);
        for (int c = 0; c < channels; ++c) {
            // The note changes with each beat, channel and seed, cycling through the six
            // frequencies.
            double freq = notes[(beat * 7 + uint32_t(c) * 2 + seed) % 6];
            double v = env * (0.6 * std::sin(2 * M_PI * freq * t) + 0.25 * std::sin(2 * M_PI * freq * 2.01 * t));
            // Noise is uniform in -0.01..0.01 in steps of 0.001.
            v += ((rng.Next() % 2001) / 1000.0 - 1.0) * 0.01;
            if (bytesPerSample == 1) {
                // The tones and noise keep |v| at most about 0.86, so 8-bit samples stay near 128
                // plus or minus 95, inside 0..255.
                out.push_back(uint8_t(int(128 + 110 * v)));
            } else {
                // 16-bit samples are stored little-endian, low byte first.
                int16_t s = int16_t(26000 * v);
                out.push_back(uint8_t(uint16_t(s) & 0xFF));
                out.push_back(uint8_t(uint16_t(s) >> 8));
            }
        }
    }
    return out;
}

}  // namespace

// Fixed sizes and seeds give the same bytes every run. Text is 900000 + 300000 bytes, pictures
// 1000000 + 307200, and audio 300000 + 400000 + 400000 + 600000 (frames times channels times bytes
// per sample).
std::vector<CorpusFile> MakeCorpus()
{
    return {
        {"text", "story.txt", Prose(900000, 11)},
        {"text", "script.txt", ScriptText(300000, 12)},
        {"picture", "falling.pcx", Picture(1000, 1000, 1)},
        {"picture", "tiles.pcx", Picture(640, 480, 2)},
        {"audio", "mono8.raw", Sound(300000, 1, 1, 3)},
        {"audio", "stereo8.raw", Sound(200000, 2, 1, 4)},
        {"audio", "mono16.raw", Sound(200000, 1, 2, 5)},
        {"audio", "stereo16.raw", Sound(150000, 2, 2, 6)},
    };
}
