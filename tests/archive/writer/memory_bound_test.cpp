// The packer's working memory stays bounded whatever the members' sizes, and the archive is allocated once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/writer/writer.h"
#include "sample_data.h"

namespace {

constexpr uint64_t MiB = 1 << 20;
// Everything the packer keeps besides the members and the archive: its
// buffer of the stream, tables, pending symbols. Far below any member here.
constexpr uint64_t WorkBound = 24 * MiB;

struct SizeCase {
    const char* label;
    SampleKind kind;
    uint32_t size;
    bool solid;
};

// Text and noise, alone and solid, past the finder's buffer (so it slides):
// the working memory must not follow the input's size.
const SizeCase SizeCases[] = {
    {"text 5 MiB", SampleKind::Text, 5 << 20, false},
    {"noise 5 MiB", SampleKind::Random, 5 << 20, false},
    {"text 9 MiB solid", SampleKind::Text, 9 << 20, true},
    {"noise 9 MiB solid", SampleKind::Random, 9 << 20, true},
};

TEST(WriterMemory, WorkingMemoryIsBoundedAndTheArchiveAllocatedOnce)
{
    for (const SizeCase& c : SizeCases) {
        SCOPED_TRACE(c.label);
        std::vector<WriterMember> members = {{"big", MakeSample(c.kind, c.size, 5)},
                                             {"small.txt", MakeSample(SampleKind::Text, 5000, 6)}};
        WriterOptions options;
        options.solid = c.solid;
        options.level = 1;
        std::vector<uint8_t> archive;
        std::string error;
        WriterStats stats;
        ASSERT_EQ(BuildArchive(members, options, archive, error, &stats), 1) << error;
        EXPECT_GT(stats.workBytes, 0u);
        EXPECT_LE(stats.workBytes, WorkBound);
        EXPECT_EQ(stats.archiveCapacity, archive.size());
    }
}

std::string TempPath(const char* label)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kv_writer_mem_" + label + "_" + std::to_string(getpid()) + ".rar";
}

// A solid member larger than the finder's buffer that does not pay leaves the
// stream after the buffer has slid past its start; the members around it must
// still come back whole, and one that copies a member that did not pay alone
// keeps that member in the stream.
TEST(WriterMemory, SolidMembersTakenOutAfterTheBufferSlid)
{
    std::vector<uint8_t> noise = MakeSample(SampleKind::Random, 70000, 3);
    std::vector<WriterMember> members = {{"a.txt", MakeSample(SampleKind::Text, 200000, 1)},
                                         {"noise.big", MakeSample(SampleKind::Random, 5 << 20, 2)},
                                         {"b.txt", MakeSample(SampleKind::Text, 300000, 1)},
                                         {"noise.one", noise},
                                         {"noise.two", noise},
                                         {"c.raw", MakeSample(SampleKind::Mono16, 90000, 4)},
                                         {"noise.last", MakeSample(SampleKind::Random, 3000, 9)}};
    WriterOptions options;
    options.solid = true;
    options.level = 1;
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildArchive(members, options, archive, error), 1) << error;
    std::string path = TempPath("slid");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(archive.data(), 1, archive.size(), f), archive.size());
    std::fclose(f);
    for (const WriterMember& m : members) {
        uint8_t* out = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(ArchiveExtract(&out, &size, m.name.c_str(), path.c_str(), nullptr), 1) << m.name;
        EXPECT_TRUE(size == m.data.size() && std::equal(m.data.begin(), m.data.end(), out)) << m.name;
        std::free(out);
    }
    std::remove(path.c_str());
    // The big noise and the last one are stored; the copied noise packs to almost nothing.
    uint64_t raw = 0;
    for (const WriterMember& m : members)
        raw += m.data.size();
    EXPECT_LT(archive.size(), raw - noise.size() - 400000);
}

}  // namespace
