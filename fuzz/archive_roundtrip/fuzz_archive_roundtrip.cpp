// libFuzzer target: members and options from the fuzzer, built into an archive and extracted unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/writer/writer.h"

namespace {

// The input: one byte of switches, one of level and member count, up to 16
// password bytes, then members, each a 16-bit length and its bytes.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    size_t Left() const { return size - pos; }
};

// Shapes that steer the writer into its harder paths: running sums look like
// sampled sound (multimedia blocks), repeats give long and far matches.
std::vector<uint8_t> Shape(const uint8_t* bytes, size_t n, int shape)
{
    std::vector<uint8_t> out(bytes, bytes + n);
    if (shape == 1) {
        uint8_t sum = 0, slope = 0;
        for (uint8_t& b : out) {
            slope = uint8_t(slope + (b & 7) - 3);
            sum = uint8_t(sum + slope);
            b = sum;
        }
    } else if (shape == 2 && n > 0) {
        for (int copies = 0; copies < 8; ++copies)
            out.insert(out.end(), bytes, bytes + n);
    }
    return out;
}

std::string ArchivePath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/fuzz_roundtrip_" + std::to_string(getpid()) + ".rar";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in = {data, size};
    uint8_t switches = in.Byte();
    uint8_t counts = in.Byte();
    WriterOptions options;
    options.solid = switches & 1;
    options.store = switches & 2;
    options.level = counts % 6;
    if (switches & 4) {
        size_t length = 1 + (in.Byte() & 15);
        for (size_t i = 0; i < length; ++i)
            options.password += char(in.Byte() | 1);  // never a NUL
    }
    int memberCount = 1 + (counts >> 4) % 4;
    std::vector<WriterMember> members;
    for (int m = 0; m < memberCount; ++m) {
        size_t length = in.Byte();
        length |= size_t(in.Byte()) << 8;
        length = std::min(length, in.Left());
        int shape = (switches >> (3 + 2 * (m % 2))) & 3;
        members.push_back({"m" + std::to_string(m), Shape(data + in.pos, length, shape)});
        in.pos += length;
    }

    std::vector<uint8_t> archive;
    std::string error;
    if (!BuildArchive(members, options, archive, error))
        std::abort();  // every input here is valid
    std::string path = ArchivePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(archive.data(), 1, archive.size(), f);
    std::fclose(f);
    for (const WriterMember& m : members) {
        uint8_t* out = nullptr;
        uint32_t outSize = 0;
        const char* password = options.password.empty() ? nullptr : options.password.c_str();
        if (!ArchiveExtract(&out, &outSize, m.name.c_str(), path.c_str(), password))
            std::abort();
        if (outSize != m.data.size() || (outSize && std::memcmp(out, m.data.data(), outSize) != 0))
            std::abort();
        std::free(out);
    }
    std::remove(path.c_str());
    return 0;
}
