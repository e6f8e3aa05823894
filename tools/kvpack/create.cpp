// kvpack create: gathers files into WriterMembers and writes the archive whole or not at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX  // MinGW's C++ library may have defined it already
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "archive/writer/writer.h"
#include "commands.h"
#include "names.h"

namespace fs = std::filesystem;

namespace {

// Limits applied to each member: names up to 259 bytes, the length extract's reader keeps, and
// sizes up to the largest value 32 bits hold.
constexpr size_t MaxMemberName = 259;
constexpr uintmax_t MaxMemberBytes = 0xFFFFFFFFu;

// Prints the one-line usage and returns 2, the wrong-usage status.
int CreateUsage()
{
    std::fprintf(stderr,
                 "usage: kvpack create ARCHIVE [-C DIR] [-p PASSWORD] [--solid] [--store] [--level 0..5] FILES...\n");
    return 2;
}

struct CreateArgs {
    std::string archive;
    std::string directory;
    WriterOptions options;
    std::vector<std::string> files;
};

// 1 when parsed; otherwise prints why and returns 0.
int ParseArgs(int argc, char** argv, CreateArgs& args)
{
    // The first non-option argument is the archive and the rest are files. After "--" every
    // argument is a name. An empty argument counts as a name, while a lone "-" is an unknown
    // option.
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        bool takesValue = a == "-C" || a == "-p" || a == "--level";
        // The value check comes before argv[++i] is read, so a trailing "-C", "-p" or "--level"
        // never reads past argc.
        if (!optionsDone && takesValue && i + 1 >= argc) {
            std::fprintf(stderr, "kvpack: %s needs a value\n", a.c_str());
            return 0;
        }
        if (optionsDone || a.empty() || a[0] != '-') {
            if (args.archive.empty())
                args.archive = a;
            else
                args.files.push_back(a);
        } else if (a == "--") {
            optionsDone = true;
        } else if (a == "-C") {
            args.directory = argv[++i];
        } else if (a == "-p") {
            args.options.password = argv[++i];
        } else if (a == "--solid") {
            args.options.solid = true;
        } else if (a == "--store") {
            args.options.store = true;
        } else if (a == "--level") {
            std::string v = argv[++i];
            // Exactly one digit from 0 to 5 is accepted; "05" and "10" are refused.
            if (v.size() != 1 || v[0] < '0' || v[0] > '5') {
                std::fprintf(stderr, "kvpack: --level takes 0 to 5, not %s\n", v.c_str());
                return 0;
            }
            args.options.level = v[0] - '0';
        } else {
            std::fprintf(stderr, "kvpack: unknown option %s\n", a.c_str());
            CreateUsage();
            return 0;
        }
    }
    if (args.archive.empty() || args.files.empty()) {
        CreateUsage();
        return 0;
    }
    return 1;
}

// The member name: the path as given, '/' separators, no "." steps.
std::string MemberName(const std::string& given)
{
    // relative_path drops any root, so "/a/./b" becomes "a/b". Empty parts from doubled or
    // trailing separators are skipped, while ".." parts are kept as they are.
    std::string name;
    for (const fs::path& part : fs::path(given).relative_path()) {
        std::string p = part.generic_string();
        if (p.empty() || p == ".")
            continue;
        if (!name.empty())
            name += '/';
        name += p;
    }
    return name;
}

// Appends the file to bytes in 64 KiB chunks. It returns 0 when the file cannot be opened or a
// read fails, and bytes may then hold part of the file.
int ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f)
        return 0;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? 1 : 0;
}

// State shared by AddPath and AddFile across every argument. names catches exact repeats, keys
// catches names that differ but read as one, and error holds the first failure's message.
struct Gatherer {
    fs::path base;  // -C directory, or empty
    std::vector<WriterMember> members;
    std::set<std::string> names;
    NameRegistry keys;  // names the reader cannot tell apart
    std::string error;
};

int AddFile(Gatherer& g, const fs::path& path, const std::string& name)
{
    std::error_code ec;
    // The size is taken before reading. It sizes the reservation and is compared afterwards to
    // notice a file that changed.
    uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return (g.error = "cannot read " + path.string() + ": " + ec.message(), 0);
    if (size > MaxMemberBytes)
        return (g.error = path.string() + " is larger than 4 GiB", 0);
    if (name.size() > MaxMemberName)
        return (g.error = "member name longer than 259 bytes: " + name, 0);
    if (const char* unsafe = UnsafeNameReason(name))
        return (g.error = std::string(unsafe) + ": " + EscapedName(name), 0);
    // The exact-repeat check runs first, so a name given twice gets that message and not the one
    // for names that read as one.
    if (!g.names.insert(name).second)
        return (g.error = "member " + name + " given twice", 0);
    std::string earlier;
    if (!g.keys.Add(name, earlier))
        return (g.error = "members " + EscapedName(earlier) + " and " + EscapedName(name) +
                          " are one name when read (ASCII case, '\\', '/' and '_' alike)", 0);
    WriterMember m;
    m.name = name;
    m.data.reserve(size_t(size));  // read into one allocation, not a doubling one
    if (!ReadWholeFile(path, m.data))
        return (g.error = "cannot read " + path.string(), 0);
    // A mismatch means the file grew or shrank between file_size and the read.
    if (m.data.size() != size)
        return (g.error = path.string() + " changed while it was read", 0);
    g.members.push_back(std::move(m));
    return 1;
}

// Directories contribute the files below them, in name order so that the
// archive never depends on the order the file system lists them in.
int AddPath(Gatherer& g, const std::string& given)
{
    // The given path is checked before it is joined with the base. Recursive calls pass child
    // names, so each child is checked too.
    if (const char* unsafe = UnsafePathReason(given))
        return (g.error = std::string(unsafe) + ": " + EscapedName(given), 0);
    // The member name comes from the path as given, not the joined one, so the -C directory never
    // appears in member names.
    fs::path path = g.base.empty() ? fs::path(given) : g.base / given;
    std::string name = MemberName(given);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        return (g.error = "no such file: " + path.string(), 0);
    if (!fs::is_directory(st)) {
        if (name.empty())
            return (g.error = "no member name for " + path.string(), 0);
        return AddFile(g, path, name);
    }
    std::vector<std::string> children;
    fs::directory_iterator it(path, ec), end;
    if (ec)
        return (g.error = "cannot read directory " + path.string() + ": " + ec.message(), 0);
    // increment(ec) reports errors through ec instead of throwing; the listing is collected fully
    // before sorting.
    for (; it != end; it.increment(ec))
        children.push_back(it->path().filename().generic_string());
    if (ec)
        return (g.error = "cannot read directory " + path.string() + ": " + ec.message(), 0);
    // The sort is a byte-wise string order, so "B" comes before "a".
    std::sort(children.begin(), children.end());
    for (const std::string& child : children)
        if (!AddPath(g, name.empty() ? child : name + "/" + child))
            return 0;
    return 1;
}

// Puts the finished file under the target name in one step, replacing an
// older archive (a plain rename does not replace on Windows).
bool MoveIntoPlace(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Writes next to the target and renames into place: the archive is whole or absent.
const char* WriteWhole(const std::string& target, const std::vector<uint8_t>& bytes)
{
    // The temporary file sits in the target's directory so that the final rename stays within one
    // file system. mkstemp replaces the XXXXXX.
    std::string temp = target + ".kvpack-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return "cannot create a temporary file next to the archive";
#ifndef _WIN32
    // mkstemp makes the file private; an archive gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
#endif
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        std::remove(temp.c_str());
        return "cannot open the temporary archive file";
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered data may fail only when it is flushed. written
    // stays true only if both the write and the close succeeded.
    written = (std::fclose(f) == 0) && written;
    // On any failure the temporary file is removed, and an existing archive at the target stays as
    // it was.
    if (!written || !MoveIntoPlace(temp, target)) {
        std::remove(temp.c_str());
        return written ? "cannot rename the temporary file to the archive" : "cannot write the archive";
    }
    return nullptr;
}

}  // namespace

// Parses the arguments, checks -C, gathers every member, builds the archive in memory and only
// then writes it, so an error at any earlier step creates no file. Status 2 means usage, 1
// failure.
int KvpackCreate(int argc, char** argv)
{
    if (argc == 0)
        return CreateUsage();
    CreateArgs args;
    // ParseArgs has already printed the reason.
    if (!ParseArgs(argc, argv, args))
        return 2;
    Gatherer g;
    g.base = args.directory;
    if (!args.directory.empty()) {
        std::error_code ec;
        if (!fs::is_directory(args.directory, ec)) {
            std::fprintf(stderr, "kvpack: -C %s is not a directory\n", args.directory.c_str());
            return 1;
        }
    }
    for (const std::string& file : args.files) {
        if (!AddPath(g, file)) {
            std::fprintf(stderr, "kvpack: %s\n", g.error.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!BuildArchive(g.members, args.options, archive, error)) {
        std::fprintf(stderr, "kvpack: %s\n", error.c_str());
        return 1;
    }
    if (const char* problem = WriteWhole(args.archive, archive)) {
        std::fprintf(stderr, "kvpack: %s: %s\n", args.archive.c_str(), problem);
        return 1;
    }
    return 0;
}
