// Archives built by the writer extract through ArchiveExtract to the very bytes that went in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "sample_data.h"

namespace {

// Each kind of content appears once, plus edge sizes: an empty member, one byte, and five bytes.
// At an odd size like 80001, AppendSound stops after the low byte of the last 16-bit sample, so
// that member ends on half a sample.
const SampleSpec Samples[] = {
    {"text/story.txt", SampleKind::Text, 70000},
    {"noise.bin", SampleKind::Random, 40000},
    {"tiles.dat", SampleKind::Repetitive, 50000},
    {"gfx/map.pcx", SampleKind::Picture, 64000},
    {"sfx/mono8.raw", SampleKind::Mono8, 45000},
    {"sfx/stereo8.raw", SampleKind::Stereo8, 45000},
    {"sfx/mono16.raw", SampleKind::Mono16, 60000},
    {"sfx/stereo16.raw", SampleKind::Stereo16, 80001},
    {"empty.txt", SampleKind::Text, 0},
    {"one.txt", SampleKind::Text, 1},
    {"short.txt", SampleKind::Repetitive, 5},
};

struct Config {
    const char* label;
    bool solid;
    const char* password;
    int level;
};

// Solid, password and level are crossed. The passwords are 1, 8, 16 and 17 characters long.
const Config Configs[] = {
    {"plain", false, "", 3},     {"solid", true, "", 3},       {"cipher", false, "snowfall", 3},
    {"solid_cipher", true, "k3y-with-17-chars", 3}, {"fast", false, "", 1}, {"best_solid", true, "", 5},
    {"stored", false, "", 0},    {"stored_cipher_solid", true, "x", 0}, {"level2", false, "", 2},
    {"level4_solid_cipher", true, "sixteen chars!!!", 4},
};

// The path carries the config's label and the process id, so configs and concurrent test processes
// each write a file of their own.
std::string TempArchivePath(const std::string& label)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kv_writer_" + label + "_" + std::to_string(getpid()) + ".rar";
}

// The ASSERTs here return only from this helper. A failed open or write leaves the caller going on
// to extract from whatever file is there.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// Extracts every member by name and compares it with what went in.
void ExpectRoundTrip(const std::vector<WriterMember>& members, const WriterOptions& options, const std::string& label)
{
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildArchive(members, options, archive, error), 1) << error;
    std::string path = TempArchivePath(label);
    WriteFile(path, archive);
    for (const WriterMember& m : members) {
        uint8_t* out = nullptr;
        uint32_t size = 0;
        // An empty password string goes to the reader as null, meaning no password, rather than as
        // "".
        int ok = ArchiveExtract(&out, &size, m.name.c_str(), path.c_str(),
                                options.password.empty() ? nullptr : options.password.c_str());
        EXPECT_EQ(ok, 1) << label << " " << m.name << ": " << ArchiveFailureReason();
        // The size must match before the comparison, because std::equal reads m.data.size() bytes
        // from out.
        ASSERT_EQ(size, m.data.size()) << label << " " << m.name;
        // A zero-size member is accepted without touching out, which may then be null.
        EXPECT_TRUE(size == 0 || std::equal(m.data.begin(), m.data.end(), out)) << label << " " << m.name;
        std::free(out);
    }
    std::remove(path.c_str());
}

std::vector<WriterMember> AllSamples()
{
    std::vector<WriterMember> members;
    // Seeds run 1, 2, 3… in the table's order, so each member differs from the others but is the
    // same on every run.
    uint32_t seed = 1;
    for (const SampleSpec& s : Samples)
        members.push_back({s.name, MakeSample(s.kind, s.size, seed++)});
    return members;
}

class RoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(RoundTrip, EveryKindOfMemberComesBackUnchanged)
{
    const Config& c = GetParam();
    WriterOptions options;
    options.solid = c.solid;
    options.password = c.password;
    options.level = c.level;
    ExpectRoundTrip(AllSamples(), options, c.label);
}

// Each instance is named after its config's label, which is why the labels use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Configs, RoundTrip, ::testing::ValuesIn(Configs),
                         [](const ::testing::TestParamInfo<Config>& info) { return std::string(info.param.label); });

// Larger than the window: matches and the decoder's flushes wrap around it, and
// the stream switches between text, sound and picture coding on the way.
TEST(RoundTripLarge, ThreeMebibyteMemberSolidAndNotWithAndWithoutPassword)
{
    // The Mixed kind cycles 200000-byte stretches of text, 16-bit stereo, picture and repetitive
    // data, so 3 MiB gives 15 full stretches and a 145728-byte tail.
    std::vector<WriterMember> members = {{"big/mixed.bin", MakeSample(SampleKind::Mixed, 3 << 20, 7)},
                                         {"after.txt", MakeSample(SampleKind::Text, 3000, 8)}};
    const Config configs[] = {{"big", false, "", 2}, {"big_solid_cipher", true, "pw", 2}};
    for (const Config& c : configs) {
        WriterOptions options;
        options.solid = c.solid;
        options.password = c.password;
        options.level = c.level;
        ExpectRoundTrip(members, options, c.label);
    }
}

struct PasswordCase {
    const char* given;  // password handed to the reader, null for none
    int result;
};

// The longest name the reader keeps whole, and the cipher refusing anything
// but the password it was made with (the CRC check catches it).
TEST(RoundTripNames, LongestNameAndOnlyTheRightPassword)
{
    // 100 + 1 + 158 = 259 characters, the length the next line checks.
    std::string name = std::string(100, 'd') + "/" + std::string(158, 'f');
    ASSERT_EQ(name.size(), 259u);
    std::vector<WriterMember> members = {{name, MakeSample(SampleKind::Text, 2000, 4)}};
    WriterOptions options;
    options.password = "right";
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildArchive(members, options, archive, error), 1) << error;
    std::string path = TempArchivePath("names");
    WriteFile(path, archive);
    // Only the exact password succeeds. A prefix ("righ"), a different word and no password all
    // yield 0, with out left null.
    const PasswordCase cases[] = {{"right", 1}, {"wrong", 0}, {"righ", 0}, {nullptr, 0}};
    for (const PasswordCase& c : cases) {
        uint8_t* out = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(ArchiveExtract(&out, &size, name.c_str(), path.c_str(), c.given), c.result)
            << (c.given ? c.given : "(none)");
        if (c.result) {
            EXPECT_TRUE(size == members[0].data.size() && std::equal(members[0].data.begin(), members[0].data.end(), out));
        } else {
            EXPECT_EQ(out, nullptr);
        }
        std::free(out);
    }
    std::remove(path.c_str());
}

}  // namespace
