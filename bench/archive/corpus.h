// The benchmark's deterministic corpus: text, 8-bit pictures and sampled sound in several layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CorpusFile {
    std::string kind;  // "text", "picture" or "audio"
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<CorpusFile> MakeCorpus();
