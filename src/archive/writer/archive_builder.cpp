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
    std::vector<uint8_t> bytes;  // the packed bytes; a stored member's bytes are its data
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

// Packs the members (each alone, or as one solid stream from which members
// that do not pay are left out) without copying their bytes.
int PackMembers(const std::vector<WriterMember>& members, int level, bool solid, std::vector<PackedMember>& out,
                uint64_t& workBytes)
{
    std::vector<StreamMember> inputs(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        inputs[i] = {members[i].data.data(), uint32_t(members[i].data.size())};
    StreamResult result;
    if (!EncodeMembers(inputs, level, solid, result))
        return 0;
    workBytes = result.peakWorkBytes;
    for (size_t i = 0; i < members.size(); ++i) {
        out[i].stored = result.stored[i] != 0;
        out[i].bytes = std::move(result.packed[i]);
        // A stored member of a solid archive is never read as part of the
        // stream; only packed ones after the first continue it.
        out[i].solidFollower = solid && (out[i].stored ? i > 0 : result.follower[i] != 0);
    }
    return 1;
}

size_t DataSize(const WriterMember& member, const PackedMember& packed, bool enciphered)
{
    size_t n = packed.stored ? member.data.size() : packed.bytes.size();
    return enciphered ? (n + 15) / 16 * 16 : n;
}

// Whole 16-byte blocks in place, from freshly prepared keys, as the reader
// prepares them at the start of every enciphered member.
void Encipher(uint8_t* bytes, size_t n, const std::string& password)
{
    PreparePasswordKeys(password.c_str());
    for (size_t i = 0; i < n; i += 16)
        EncipherBlock(bytes + i);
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
                    const std::string& password, int level)
{
    bool enciphered = !password.empty();
    size_t dataSize = DataSize(member, packed, enciphered);
    size_t start = out.size();
    uint16_t flags = FileHasData | (enciphered ? FileEnciphered : 0) | (packed.solidFollower ? FileSolidFollower : 0);
    Put16(out, 0);
    out.push_back(FileBlockType);
    Put16(out, flags);
    Put16(out, uint32_t(FileHeaderSize + member.name.size()));
    Put32(out, uint32_t(dataSize));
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
    size_t dataStart = out.size();
    const std::vector<uint8_t>& bytes = packed.stored ? member.data : packed.bytes;
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize(dataStart + dataSize, 0);
    if (enciphered)
        Encipher(out.data() + dataStart, dataSize, password);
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
                 std::string& error, WriterStats* stats)
{
    out.clear();
    error.clear();
    if (stats)
        *stats = WriterStats();
    if (!CheckInput(members, options, error))
        return 0;
    BuildCrcTable();
    bool store = options.store || options.level == 0;
    std::vector<PackedMember> packed(members.size());
    uint64_t workBytes = 0;
    if (store) {
        for (size_t i = 1; i < members.size() && options.solid; ++i)
            packed[i].solidFollower = true;
    } else if (!PackMembers(members, options.level, options.solid, packed, workBytes)) {
        return Fail(error, "internal error while packing the members");
    }
    bool enciphered = !options.password.empty();
    // The archive's size is known before it is written: one allocation.
    uint64_t total = sizeof(Marker) + 13 + 7;
    for (size_t i = 0; i < members.size(); ++i) {
        uint64_t dataSize = DataSize(members[i], packed[i], enciphered);
        if (dataSize > MaxMemberSize)
            return Fail(error, "packed member larger than 4 GiB: " + members[i].name);
        total += FileHeaderSize + members[i].name.size() + dataSize;
    }
    out.reserve(size_t(total));
    WriteMainHeader(out, options.solid);
    for (size_t i = 0; i < members.size(); ++i) {
        WriteFileBlock(out, members[i], packed[i], options.password, options.level);
        std::vector<uint8_t>().swap(packed[i].bytes);  // no longer needed once in the archive
    }
    WriteEndBlock(out);
    if (stats) {
        stats->workBytes = workBytes;
        stats->archiveCapacity = out.capacity();
    }
    return 1;
}
