// Table sets written by the encoder are read back by the reader's own ReadCodeLengths to the same lengths.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/reader.h"
#include "archive/writer/table_set.h"

namespace {

// Counts for a set: a smooth main code, a few distances and repeat lengths,
// with every stride-th symbol of the main code left out.
SetCounts NormalCounts(uint32_t scale, int stride)
{
    SetCounts c(MaxCodeSetSize, 0);
    for (int i = 0; i < MainTableSize; ++i)
        c[MainCodeOffset + i] = (i % stride == 0) ? 0 : scale * (1 + (i * 7) % 23);
    for (int i = 0; i < 20; ++i)
        c[DistanceCodeOffset + i] = scale * (20 - i);
    for (int i = 0; i < 6; ++i)
        c[RepeatCodeOffset + i] = 1 + i;
    return c;
}

// Equal counts give runs of equal lengths (code 16), short gaps of unused
// symbols give code 17 and long ones code 18.
SetCounts RunCounts()
{
    SetCounts c(MaxCodeSetSize, 0);
    for (int i = 0; i < 96; ++i)
        c[MainCodeOffset + i] = 50;
    for (int i = 101; i < 180; i += 9)  // gaps of eight unused symbols
        c[MainCodeOffset + i] = 7;
    c[DistanceCodeOffset + 3] = 1;
    c[RepeatCodeOffset] = 1;
    return c;
}

SetCounts AudioCounts(int channels)
{
    SetCounts c(MaxCodeSetSize, 0);
    for (int ch = 0; ch < channels; ++ch)
        for (int d = 0; d < 256; ++d) {
            int dist = d < 128 ? d : 256 - d;  // corrections cluster around zero
            c[ch * AudioTableSize + d] = dist < 40 + 10 * ch ? uint32_t(400 / (1 + dist)) : 0;
        }
    return c;
}

struct SetCase {
    const char* label;
    SetCounts before;  // the set the decoder holds already (empty: none)
    bool beforeAudio;
    int beforeChannels;
    SetCounts counts;
    bool audio;
    int channels;
    int keepBit;  // expected: 1 when the lengths go as deltas to the set before
};

// Reads one set with the reader from bytes, starting from previous lengths.
void ReadWithReader(const std::vector<uint8_t>& bytes, const uint8_t* previous)
{
    std::memset(Reader.input.buffer, 0, sizeof(Reader.input.buffer));
    std::memcpy(Reader.input.buffer, bytes.data(), bytes.size());
    Reader.input.position = 0;
    Reader.input.bitOffset = 0;
    Reader.input.readTop = uint32_t(bytes.size());
    Reader.decoder.currentChannel = 0;
    std::memcpy(Reader.decoder.previousLengths, previous, MaxCodeSetSize);
    ReadCodeLengths();
}

TEST(WriterTableSet, ReaderRebuildsTheSameLengths)
{
    const SetCase cases[] = {
        {"first normal set", {}, false, 0, NormalCounts(3, 5), false, 0, 0},
        {"normal after a close normal set", NormalCounts(3, 5), false, 0, NormalCounts(3, 6), false, 0, 1},
        {"sparse set with long unused runs", {}, false, 0, NormalCounts(1, 2), false, 0, 0},
        {"runs of equal and of unused lengths", {}, false, 0, RunCounts(), false, 0, 0},
        {"three channels after a normal set", NormalCounts(3, 5), false, 0, AudioCounts(3), true, 3, 0},
        {"four channels after the same four", AudioCounts(4), true, 4, AudioCounts(4), true, 4, 1},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.label);
        SentLengths sent;
        if (!c.before.empty()) {
            TableSet before;
            BuildTableSet(c.before, c.beforeAudio, c.beforeChannels, before);
            std::vector<uint8_t> scratch;
            BitWriter w;
            StartBits(w, scratch);
            WriteTableSet(w, before, sent);
        }
        TableSet set;
        BuildTableSet(c.counts, c.audio, c.channels, set);
        uint8_t previous[MaxCodeSetSize];
        std::memcpy(previous, sent.lengths, MaxCodeSetSize);
        std::vector<uint8_t> bytes;
        BitWriter w;
        StartBits(w, bytes);
        WriteTableSet(w, set, sent);
        uint64_t bits = BitCount(w);
        FlushBits(w);
        ASSERT_LT(bytes.size(), 8000u);
        ReadWithReader(bytes, previous);

        EXPECT_EQ((bytes[0] >> 7) & 1, c.audio ? 1 : 0);
        EXPECT_EQ((bytes[0] >> 6) & 1, c.keepBit);
        EXPECT_EQ(Reader.decoder.audioMode, c.audio);
        if (c.audio) {
            EXPECT_EQ(Reader.decoder.channelCount, uint32_t(c.channels));
        }
        int size = TableSetSize(c.audio, c.channels);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(Reader.decoder.previousLengths[i], set.lengths[i]) << "length " << i;
        EXPECT_EQ(Reader.input.position * 8ull + Reader.input.bitOffset, bits);
    }
}

}  // namespace
