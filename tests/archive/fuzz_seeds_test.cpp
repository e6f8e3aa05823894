// The fuzz target's seed archives: each must extract with the target's member name and password.
// With KV_WRITE_FUZZ_SEEDS=1 set, the test also rewrites fuzz/archive_extract/corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "archive/audio.h"
#include "archive_fixture.h"

namespace {

// One corpus file: its name, the archive bytes, the password (null when none) and the bytes
// extraction must yield.
struct Seed {
  std::string file;
  Bytes archive;
  const char* password;
  Bytes expected;
};

// Every seed member is named "member.bin", the name the test and the fuzz target extract; method
// and flags go into the member header unchanged.
MemberSpec Member(const Bytes& data, const Bytes& packed, uint8_t method, uint16_t flags = 0) {
  MemberSpec m;
  m.name = "member.bin";
  m.data = data;
  m.packed = packed;
  m.method = method;
  m.flags = flags;
  return m;
}

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  const Bytes text = {'s', 'n', 'o', 'w', ' ', 'f', 'a', 'l', 'l', 's', '\n'};
  seeds.push_back({"stored.rar", ArchiveBuilder().Member(Member(text, text, 0x30)).End().bytes, nullptr, text});

  StreamWriter w;
  Bytes out;
  w.Tables();
  // Each instruction written to w is followed by an ApplyCopy on out, so out stays equal to what
  // the stream must decode to.
  for (uint8_t b : text) w.Literal(b), out.push_back(b);
  w.Long(20, 5);
  ApplyCopy(out, 20, 5);
  w.Short(1, 2);
  ApplyCopy(out, 2, 7);
  w.Symbol(256);
  ApplyCopy(out, 2, 7);
  w.Repeat(3, 6, 5);  // ring: 5, 7, 7
  ApplyCopy(out, 6, 5);
  Bytes lz = w.Finish();
  seeds.push_back({"compressed.rar", ArchiveBuilder().Member(Member(out, lz, 0x33)).End().bytes, nullptr, out});

  MemberSpec secret = Member(out, lz, 0x33);
  secret.password = "fuzz-pw";
  seeds.push_back({"enciphered.rar", ArchiveBuilder().Member(secret).End().bytes, "fuzz-pw", out});
  MemberSpec secretStored = Member(text, text, 0x30);
  secretStored.password = "fuzz-pw";
  seeds.push_back({"enciphered-stored.rar", ArchiveBuilder().Member(secretStored).End().bytes, "fuzz-pw", text});

  // A solid pair: the first member ends by sending the second's multimedia tables.
  StreamWriter lzThenAudio = w;
  lzThenAudio.Symbol(269);
  lzThenAudio.AudioTables(2);
  StreamWriter a;
  Bytes sound;
  AudioChannelState channels[2] = {};
  int32_t shared = 0;
  // 40 audio symbols cycling through 0..10; channels alternate on i's low bit and share one
  // running value, which PredictAudioByte updates to build the expected sound.
  for (uint32_t i = 0; i < 40; i++) {
    a.Audio(i * 7 % 11);
    sound.push_back(PredictAudioByte(channels[i & 1], shared, i * 7 % 11));
  }
  // Renamed so "member.bin" picks the second member, which can only decode after the first one.
  MemberSpec first = Member(out, lzThenAudio.Finish(), 0x33);
  first.name = "first.bin";
  seeds.push_back({"solid-audio.rar",
                   ArchiveBuilder(0x08).Member(first).Member(Member(sound, a.Finish(), 0x35, 0x10)).End().bytes,
                   nullptr, sound});
  return seeds;
}

}  // namespace

TEST(FuzzSeeds, ExtractWithTheTargetsNameAndPassword) {
  const char* write = std::getenv("KV_WRITE_FUZZ_SEEDS");
  for (const Seed& s : MakeSeeds()) {
    Extraction e = Extract(WriteTempFile(s.file, s.archive), "member.bin", s.password);
    EXPECT_EQ(e.result, 1) << s.file;
    EXPECT_EQ(e.data, s.expected) << s.file;
    // Only the first character is checked, so any value starting with '1' rewrites the corpus.
    if (write && *write == '1') {
      std::ofstream(std::string(KV_SOURCE_DIR) + "/fuzz/archive_extract/corpus/" + s.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.archive.data()), std::streamsize(s.archive.size()));
    }
  }
}
