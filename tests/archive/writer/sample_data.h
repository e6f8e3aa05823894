// Deterministic sample contents for the archive writer tests (text, noise, pictures, sampled sound)
// and the two peers they are checked against: gzip -9 and the real reader.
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

// Writes archive to a fresh temporary folder, extracts member through the real
// reader (password may be null) and removes both. "" when the bytes come back
// exactly as expected, else what went wrong.
std::string ExtractThroughReader(const std::vector<uint8_t>& archive, const char* member,
                                 const std::vector<uint8_t>& expected, const char* password);
