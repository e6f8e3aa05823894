// The writer's blocks, fields and choice of coding, read back independently of the reader.
#include <gtest/gtest.h>

#include "archive/writer/writer.h"
#include "archive_walk.h"
#include "sample_data.h"

namespace {

// Fields are checked against the walked method byte and the first bits of the packed stream.
struct KindCase {
    SampleKind kind;
    uint32_t size;
    int method;    // 0x30 stored, otherwise any packed method
    int audio;     // first table set: 1 multimedia, 0 LZ77, -1 not packed
    int channels;  // multimedia channels expected, 0 when not multimedia
};

// Noise cannot be packed; text and pictures pack as LZ77; sampled sound predicts
// well with one channel per interleaved byte lane.
const KindCase KindCases[] = {
    {SampleKind::Random, 30000, 0x30, -1, 0},   {SampleKind::Text, 30000, 0x33, 0, 0},
    {SampleKind::Picture, 30000, 0x33, 0, 0},   {SampleKind::Mono8, 30000, 0x33, 1, 1},
    {SampleKind::Stereo8, 30000, 0x33, 1, 2},   {SampleKind::Mono16, 30000, 0x33, 1, 2},
    {SampleKind::Stereo16, 30000, 0x33, 1, 4},
};

TEST(WriterFormat, EachKindGetsTheCodingThatSuitsIt)
{
    for (const KindCase& c : KindCases) {
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(BuildArchive({{"m", MakeSample(c.kind, c.size, 3)}}, WriterOptions(), archive, error), 1);
        WalkedArchive a = WalkArchive(archive);
        ASSERT_EQ(a.members.size(), 1u);
        const WalkedMember& m = a.members[0];
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(m.method, c.method);
        if (c.audio < 0) {
            // A stored member's packed size equals its plain size of 30000.
            EXPECT_EQ(m.packSize, c.size);
            continue;
        }
        EXPECT_LT(m.packSize, c.size);
        // The first two bits of a table set: multimedia, keep previous lengths;
        // then, for multimedia, the channel count minus one.
        EXPECT_EQ(m.packed[0] >> 7, c.audio);
        EXPECT_EQ((m.packed[0] >> 6) & 1, 0);
        if (c.audio) {
            EXPECT_EQ(((m.packed[0] >> 4) & 3) + 1, c.channels);
        }
    }
}

struct LayoutCase {
    const char* label;
    bool solid;
    bool store;
    const char* password;
};

// stored_cipher is solid as well, so storing is also checked inside a solid stream.
const LayoutCase LayoutCases[] = {
    {"plain", false, false, ""}, {"solid", true, false, ""}, {"cipher", false, false, "pw"},
    {"solid_cipher", true, false, "longer password"}, {"stored", false, true, ""}, {"stored_cipher", true, true, "pw"},
};

std::vector<WriterMember> LayoutMembers()
{
    // The members are text, noise that cannot be packed, an empty member, and multimedia-like data
    // under a name that includes a folder.
    return {{"a.txt", MakeSample(SampleKind::Text, 5000, 1)},
            {"noise", MakeSample(SampleKind::Random, 3000, 2)},
            {"empty", {}},
            {"b/c.raw", MakeSample(SampleKind::Mono8, 4000, 3)}};
}

TEST(WriterFormat, BlocksCarryTheFieldsTheReaderWalks)
{
    const std::vector<WriterMember> members = LayoutMembers();
    for (const LayoutCase& c : LayoutCases) {
        SCOPED_TRACE(c.label);
        WriterOptions options;
        options.solid = c.solid;
        options.store = c.store;
        options.password = c.password;
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(BuildArchive(members, options, archive, error), 1) << error;
        WalkedArchive a = WalkArchive(archive);
        ASSERT_TRUE(a.markerOk);
        // Only the solid flag 0x08 may appear in the main flags.
        EXPECT_EQ(a.mainFlags, c.solid ? 0x08 : 0);
        EXPECT_TRUE(a.endBlockLast);
        ASSERT_EQ(a.members.size(), members.size());
        bool enciphered = c.password[0] != 0;
        for (size_t i = 0; i < members.size(); ++i) {
            const WalkedMember& m = a.members[i];
            const std::vector<uint8_t>& data = members[i].data;
            SCOPED_TRACE(m.name);
            EXPECT_EQ(m.name, members[i].name);
            EXPECT_EQ(m.headCrc, m.computedHeadCrc);
            // The header holds exactly the 32 fixed bytes and the name, with no extra fields.
            EXPECT_EQ(m.headSize, 32 + m.name.size());
            EXPECT_EQ(m.version, 20);
            EXPECT_EQ(m.unpackSize, data.size());
            // An empty member must carry a file CRC of 0.
            EXPECT_EQ(m.fileCrc, data.empty() ? 0u : BitwiseCrc32(data.data(), data.size()));
            EXPECT_EQ(m.flags & 0x8000, 0x8000);
            EXPECT_EQ(m.flags & 0x04, enciphered ? 0x04 : 0);
            // The first member starts the solid stream, the others continue it.
            EXPECT_EQ(m.flags & 0x10, c.solid && i > 0 ? 0x10 : 0);
            // Noise never pays, in a solid stream or not.
            bool stored = c.store || data.empty() || members[i].name == "noise";
            EXPECT_EQ(m.method == 0x30, stored);
            uint32_t plainSize = stored ? uint32_t(data.size()) : m.packSize;
            // When enciphered, the pack size is the plain size rounded up to 16, so 3000 noise
            // bytes take 3008 and the empty member stays at 0.
            EXPECT_EQ(m.packSize, enciphered ? (plainSize + 15) / 16 * 16 : plainSize);
        }
    }
}

TEST(WriterFormat, SameInputGivesSameBytes)
{
    WriterOptions options;
    options.solid = true;
    options.password = "pw";
    std::vector<uint8_t> first, second;
    std::string error;
    // Both builds use a password, so the output must not vary between runs, including the
    // enciphered bytes.
    ASSERT_EQ(BuildArchive(LayoutMembers(), options, first, error), 1);
    ASSERT_EQ(BuildArchive(LayoutMembers(), options, second, error), 1);
    EXPECT_EQ(first, second);
}

// A solid stream lets a member match the bytes of the one before it.
TEST(WriterFormat, SolidFollowerReusesTheMemberBefore)
{
    std::vector<uint8_t> noise = MakeSample(SampleKind::Random, 20000, 9);
    for (bool solid : {false, true}) {
        WriterOptions options;
        options.solid = solid;
        std::vector<uint8_t> archive;
        std::string error;
        // The same 20000 bytes of noise are written twice. When solid, the second member can match
        // the first and must pack under 200 bytes; otherwise it is stored whole.
        ASSERT_EQ(BuildArchive({{"one", noise}, {"two", noise}}, options, archive, error), 1);
        WalkedArchive a = WalkArchive(archive);
        ASSERT_EQ(a.members.size(), 2u);
        if (solid)
            EXPECT_LT(a.members[1].packSize, 200u);
        else
            EXPECT_EQ(a.members[1].packSize, noise.size());
    }
}

struct BadInput {
    const char* label;
    std::string name;
    int level;
    std::string password;
};

TEST(WriterFormat, BadInputIsRefusedWithAReason)
{
    // Each case breaks one limit: an empty name, a name over 259 bytes, a NUL kept inside the name
    // by its explicit length of 3, a level outside 0 to 5, or a password of 256 bytes.
    const BadInput cases[] = {
        {"empty name", "", 3, ""},
        {"name of 260 bytes", std::string(260, 'n'), 3, ""},
        {"NUL in name", std::string("a\0b", 3), 3, ""},
        {"level 6", "a", 6, ""},
        {"level -1", "a", -1, ""},
        {"password of 256 bytes", "a", 3, std::string(256, 'p')},
    };
    for (const BadInput& c : cases) {
        WriterOptions options;
        options.level = c.level;
        options.password = c.password;
        // The archive starts non-empty so the test can tell that a refused build clears it.
        std::vector<uint8_t> archive = {1, 2, 3};
        std::string error;
        // A refusal returns 0 with a non-empty reason on one line.
        EXPECT_EQ(BuildArchive({{c.name, {1, 2, 3}}}, options, archive, error), 0) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.label;
        EXPECT_TRUE(archive.empty()) << c.label;
    }
}

}  // namespace
