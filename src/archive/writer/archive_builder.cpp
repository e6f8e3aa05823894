// BuildArchive: marker, main header, one file block per member, end block; stored, packed or enciphered.
#include <cstring>

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/writer/stream_encoder.h"
#include "archive/writer/writer.h"

namespace {

const uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t MainBlockType = 0x73;
constexpr uint8_t FileBlockType = 0x74;
constexpr uint8_t EndBlockType = 0x7B;
constexpr uint16_t MainSolid = 0x08;
constexpr uint16_t FileEnciphered = 0x04;
constexpr uint16_t FileSolidFollower = 0x10;
constexpr uint16_t FileHasData = 0x8000;
constexpr uint16_t EndSkipIfUnknown = 0x4000;
constexpr uint8_t StoredMethod = 0x30;
constexpr uint8_t FormatVersion = 20;
constexpr uint32_t FixedFileTime = 0x00210000;  // 1980-01-01 00:00 (DOS), so output never depends on the clock
constexpr uint32_t ArchiveAttribute = 0x20;
constexpr size_t MaxNameLength = 259;
constexpr size_t MaxPasswordLength = 255;
constexpr uint64_t MaxMemberSize = 0xFFFFFFFFull;
constexpr size_t FileHeaderSize = 32;

struct PackedMember {
    std::vector<uint8_t> bytes;
    bool stored = true;
    bool solidFollower = false;
};

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Crc32(const uint8_t* data, size_t n) { return ~UpdateCrc32(0xFFFFFFFFu, data, n); }

// Fills in the header CRC of the block that starts at start: the low 16 bits of
// the CRC-32 over everything after the CRC field.
void SealHeader(std::vector<uint8_t>& out, size_t start)
{
    uint32_t crc = Crc32(out.data() + start + 2, out.size() - start - 2);
    out[start] = uint8_t(crc);
    out[start + 1] = uint8_t(crc >> 8);
}

int Fail(std::string& error, const std::string& message)
{
    error = message;
    return 0;
}

int CheckInput(const std::vector<WriterMember>& members, const WriterOptions& options, std::string& error)
{
    if (options.level < 0 || options.level > 5)
        return Fail(error, "compression level must be 0 to 5");
    if (options.password.size() > MaxPasswordLength)
        return Fail(error, "password longer than 255 bytes");
    if (options.password.find('\0') != std::string::npos)
        return Fail(error, "password contains a NUL byte");
    for (const WriterMember& m : members) {
        if (m.name.empty())
            return Fail(error, "member with an empty name");
        if (m.name.size() > MaxNameLength)
            return Fail(error, "member name longer than 259 bytes: " + m.name.substr(0, 40) + "...");
        if (m.name.find('\0') != std::string::npos)
            return Fail(error, "member name contains a NUL byte");
        if (uint64_t(m.data.size()) > MaxMemberSize)
            return Fail(error, "member larger than 4 GiB: " + m.name);
    }
    return 1;
}

// Each member on its own: packed when that is smaller than the bytes themselves.
int PackSeparately(const std::vector<WriterMember>& members, int level, bool store, std::vector<PackedMember>& out)
{
    for (size_t i = 0; i < members.size(); ++i) {
        const std::vector<uint8_t>& data = members[i].data;
        out[i].bytes = data;
        if (store || data.empty())
            continue;
        std::vector<std::vector<uint8_t>> packed;
        if (!EncodeStream(data.data(), {{0, uint32_t(data.size())}}, level, packed))
            return 0;
        if (packed[0].size() < data.size()) {
            out[i].bytes = std::move(packed[0]);
            out[i].stored = false;
        }
    }
    return 1;
}

struct SolidAttempt {
    std::vector<size_t> owner;  // packed members, in order
    std::vector<std::vector<uint8_t>> packed;
    uint64_t total = 0;  // archive bytes of all members, stored ones included
};

int PackSolidOnce(const std::vector<WriterMember>& members, const std::vector<bool>& packable, int level,
                  SolidAttempt& attempt, std::string& error)
{
    std::vector<uint8_t> joined;
    std::vector<StreamRange> ranges;
    for (size_t i = 0; i < members.size(); ++i) {
        const std::vector<uint8_t>& data = members[i].data;
        if (!packable[i]) {
            attempt.total += data.size();
            continue;
        }
        if (uint64_t(joined.size()) + data.size() > MaxMemberSize)
            return Fail(error, "solid stream larger than 4 GiB");
        ranges.push_back({uint32_t(joined.size()), uint32_t(joined.size() + data.size())});
        joined.insert(joined.end(), data.begin(), data.end());
        attempt.owner.push_back(i);
    }
    if (ranges.empty())
        return 1;
    if (!EncodeStream(joined.data(), ranges, level, attempt.packed))
        return Fail(error, "internal error while packing the solid stream");
    for (const std::vector<uint8_t>& p : attempt.packed)
        attempt.total += p.size();
    return 1;
}

// One stream over the non-empty members. Members that pack no smaller than
// themselves are then tried stored, the stream built again without them (the
// decoder never sees a stored member's bytes, so neither may the encoder's
// window); the smaller archive wins.
int PackSolid(const std::vector<WriterMember>& members, int level, std::vector<PackedMember>& out, std::string& error)
{
    std::vector<bool> packable(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        packable[i] = !members[i].data.empty();
    SolidAttempt best;
    if (!PackSolidOnce(members, packable, level, best, error))
        return 0;
    for (;;) {
        bool changed = false;
        for (size_t k = 0; k < best.owner.size(); ++k) {
            if (best.packed[k].size() >= members[best.owner[k]].data.size()) {
                packable[best.owner[k]] = false;
                changed = true;
            }
        }
        if (!changed)
            break;
        SolidAttempt next;
        if (!PackSolidOnce(members, packable, level, next, error))
            return 0;
        if (next.total >= best.total)
            break;
        best = std::move(next);
    }
    for (size_t i = 0; i < members.size(); ++i) {
        out[i].bytes = members[i].data;
        out[i].solidFollower = i > 0;
    }
    for (size_t k = 0; k < best.owner.size(); ++k) {
        out[best.owner[k]].bytes = std::move(best.packed[k]);
        out[best.owner[k]].stored = false;
    }
    // The first packed member resets the decoder; only later ones continue it.
    if (!best.owner.empty())
        out[best.owner[0]].solidFollower = false;
    return 1;
}

// Whole 16-byte blocks, each member from freshly prepared keys, as the reader
// prepares them at the start of every enciphered member.
void Encipher(std::vector<uint8_t>& bytes, const std::string& password)
{
    bytes.resize((bytes.size() + 15) / 16 * 16, 0);
    PreparePasswordKeys(password.c_str());
    for (size_t i = 0; i < bytes.size(); i += 16)
        EncipherBlock(bytes.data() + i);
}

void WriteMainHeader(std::vector<uint8_t>& out, bool solid)
{
    out.insert(out.end(), Marker, Marker + 7);
    size_t start = out.size();
    Put16(out, 0);
    out.push_back(MainBlockType);
    Put16(out, solid ? MainSolid : 0);
    Put16(out, 13);
    Put16(out, 0);
    Put32(out, 0);
    SealHeader(out, start);
}

void WriteFileBlock(std::vector<uint8_t>& out, const WriterMember& member, const PackedMember& packed,
                    bool enciphered, int level)
{
    size_t start = out.size();
    uint16_t flags = FileHasData | (enciphered ? FileEnciphered : 0) | (packed.solidFollower ? FileSolidFollower : 0);
    Put16(out, 0);
    out.push_back(FileBlockType);
    Put16(out, flags);
    Put16(out, uint32_t(FileHeaderSize + member.name.size()));
    Put32(out, uint32_t(packed.bytes.size()));
    Put32(out, uint32_t(member.data.size()));
    out.push_back(0);  // host system: MS-DOS
    Put32(out, Crc32(member.data.data(), member.data.size()));
    Put32(out, FixedFileTime);
    out.push_back(FormatVersion);
    out.push_back(packed.stored ? StoredMethod : uint8_t(StoredMethod + level));
    Put16(out, uint32_t(member.name.size()));
    Put32(out, ArchiveAttribute);
    out.insert(out.end(), member.name.begin(), member.name.end());
    SealHeader(out, start);
    out.insert(out.end(), packed.bytes.begin(), packed.bytes.end());
}

void WriteEndBlock(std::vector<uint8_t>& out)
{
    size_t start = out.size();
    Put16(out, 0);
    out.push_back(EndBlockType);
    Put16(out, EndSkipIfUnknown);
    Put16(out, 7);
    SealHeader(out, start);
}

}  // namespace

int BuildArchive(const std::vector<WriterMember>& members, const WriterOptions& options, std::vector<uint8_t>& out,
                 std::string& error)
{
    out.clear();
    error.clear();
    if (!CheckInput(members, options, error))
        return 0;
    BuildCrcTable();
    bool store = options.store || options.level == 0;
    std::vector<PackedMember> packed(members.size());
    if (options.solid && !store) {
        if (!PackSolid(members, options.level, packed, error))
            return 0;
    } else {
        if (!PackSeparately(members, options.level, store, packed))
            return Fail(error, "internal error while packing a member");
        for (size_t i = 1; i < members.size() && options.solid; ++i)
            packed[i].solidFollower = true;
    }
    bool enciphered = !options.password.empty();
    for (size_t i = 0; i < members.size(); ++i) {
        if (enciphered)
            Encipher(packed[i].bytes, options.password);
        if (uint64_t(packed[i].bytes.size()) > MaxMemberSize)
            return Fail(error, "packed member larger than 4 GiB: " + members[i].name);
    }
    WriteMainHeader(out, options.solid);
    for (size_t i = 0; i < members.size(); ++i)
        WriteFileBlock(out, members[i], packed[i], enciphered, options.level);
    WriteEndBlock(out);
    return 1;
}
