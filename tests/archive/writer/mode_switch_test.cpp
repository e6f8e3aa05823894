// A member whose data changes kind switches between LZ77 and multimedia table sets inside the member.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/reader.h"
#include "archive/writer/writer.h"
#include "archive_walk.h"
#include "sample_data.h"

namespace {

struct SwitchCase {
    const char* label;
    SampleKind first, second;
    bool startsAudio;  // the member's first table set
    bool endsAudio;    // the set in force when the reader finished the member
};

const SwitchCase Cases[] = {
    {"text then sound", SampleKind::Text, SampleKind::Stereo16, false, true},
    {"sound then picture", SampleKind::Mono8, SampleKind::Picture, true, false},
};

TEST(WriterModeSwitch, KindChangeInsideAMemberChangesTheTableSet)
{
    for (const SwitchCase& c : Cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> data = MakeSample(c.first, 150000, 1);
        std::vector<uint8_t> tail = MakeSample(c.second, 150000, 2);
        data.insert(data.end(), tail.begin(), tail.end());
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(BuildArchive({{"mixed", data}}, WriterOptions(), archive, error), 1) << error;
        WalkedArchive walked = WalkArchive(archive);
        ASSERT_EQ(walked.members.size(), 1u);
        EXPECT_EQ((walked.members[0].packed[0] >> 7) == 1, c.startsAudio);

        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp ? tmp : "/tmp") + "/kv_mode_switch_" + std::to_string(getpid()) + ".rar";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(archive.data(), 1, archive.size(), f);
        std::fclose(f);
        uint8_t* out = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ArchiveExtract(&out, &size, "mixed", path.c_str(), nullptr), 1);
        EXPECT_TRUE(size == data.size() && std::equal(data.begin(), data.end(), out));
        std::free(out);
        std::remove(path.c_str());
        // The decoder keeps its last table set after the member, so it shows
        // the kind of set the stream had switched to.
        EXPECT_EQ(Reader.decoder.audioMode, c.endsAudio);
    }
}

}  // namespace
