// Deterministic sample contents for the archive writer tests: text, noise, pictures, sampled sound.
#pragma once

#include <cstddef>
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

// The size of gzip -9's file for data, the peer the writer's sizes are held
// to: zlib's deflate at level 9, with gzip's 18 framing bytes (zlib's are 6).
// 0 when zlib fails.
size_t GzipBytes(const std::vector<uint8_t>& data);
