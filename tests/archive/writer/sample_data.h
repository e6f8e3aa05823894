// Deterministic sample contents for the archive writer tests: text, noise, pictures, sampled sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SampleKind { Text, Random, Repetitive, Picture, Mono8, Stereo8, Mono16, Stereo16, Mixed };

struct SampleSpec {
    const char* name;
    SampleKind kind;
    uint32_t size;
};

std::vector<uint8_t> MakeSample(SampleKind kind, uint32_t size, uint32_t seed);
