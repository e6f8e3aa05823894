// kvpack create: member names from paths, and failures that leave no archive behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "../../../tools/kvpack/create.cpp"
#include "../../../tools/kvpack/names.cpp"
#include "archive/archive.h"
#include "archive_walk.h"

namespace {

// A scratch directory removed with everything in it when the test ends.
struct Scratch {
    // root is empty when mkdtemp fails, and every test asserts this before it writes anything.
    fs::path root;
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern then holds the
        // created directory's path.
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/kv_create_XXXXXX";
        root = mkdtemp(&pattern[0]) ? fs::path(pattern) : fs::path();
    }
    ~Scratch()
    {
        std::error_code ec;
        // The error_code overload is used so that the destructor does not throw while cleaning up.
        fs::remove_all(root, ec);
    }
    void Write(const std::string& rel, const std::string& text) const
    {
        // Parent folders are made first, so a nested path such as "in/sub/a.txt" can be written in
        // one call.
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
};

// argv points into args, which is taken by value and so lives until the call returns; argv holds
// only the given words, starting with the archive path.
int RunCreate(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    return KvpackCreate(int(argv.size()), argv.data());
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Extract(const fs::path& archive, const char* member)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Returns "<failed>" when extraction fails; on success the bytes are copied into a string and
    // the buffer is released with std::free.
    if (!ArchiveExtract(&data, &size, member, archive.string().c_str(), nullptr))
        return "<failed>";
    std::string text(reinterpret_cast<char*>(data), size);
    std::free(data);
    return text;
}

TEST(KvpackCreate, DirectoriesGiveTheirFilesInNameOrder)
{
    Scratch s;
    ASSERT_FALSE(s.root.empty());
    s.Write("in/b.txt", "bee");
    s.Write("in/sub/a.txt", "ant ant ant ant ant");
    s.Write("in/a.txt", "apple");
    fs::path archive = s.root / "out.rar";
    // With -C and ".", members are named relative to that folder and sorted by name: "a.txt", then
    // "b.txt", then "sub/a.txt".
    ASSERT_EQ(RunCreate({archive.string(), "-C", (s.root / "in").string(), "--solid", "."}), 0);
    WalkedArchive a = WalkArchive(ReadAll(archive));
    ASSERT_EQ(a.members.size(), 3u);
    EXPECT_EQ(a.members[0].name, "a.txt");
    EXPECT_EQ(a.members[1].name, "b.txt");
    EXPECT_EQ(a.members[2].name, "sub/a.txt");
    EXPECT_EQ(Extract(archive, "sub/a.txt"), "ant ant ant ant ant");
    EXPECT_EQ(Extract(archive, "b.txt"), "bee");
    // Without -C the names are the paths as given, in the order given.
    fs::path cwd = fs::current_path();
    // The working directory changes so that the relative paths resolve inside the scratch folder,
    // and it is restored before the ASSERT so a failure cannot leave it changed.
    fs::current_path(s.root);
    // An option such as --level may sit between the file names.
    int status = RunCreate({"second.rar", "in/sub/a.txt", "--level", "5", "in/b.txt"});
    fs::current_path(cwd);
    ASSERT_EQ(status, 0);
    a = WalkArchive(ReadAll(s.root / "second.rar"));
    ASSERT_EQ(a.members.size(), 2u);
    EXPECT_EQ(a.members[0].name, "in/sub/a.txt");
    EXPECT_EQ(a.members[1].name, "in/b.txt");
}

struct FailCase {
    const char* label;
    std::vector<std::string> files;  // relative to the scratch input directory
    const char* message;             // part of the one-line reason
    int status;
};

TEST(KvpackCreate, FailuresExplainInOneLineAndKeepTheOldArchive)
{
    Scratch s;
    ASSERT_FALSE(s.root.empty());
    s.Write("in/ok.txt", "fine");
    s.Write("in/OK.TXT", "loud");
    s.Write("in/sub_a.txt", "under");
    s.Write("in/sub/a.txt", "lower");
    s.Write("in/sub/A.txt", "upper");
    s.Write("in/bad\x1b.txt", "escape");
    s.Write("in/ctl/tab\t.txt", "tab");
    // The name is 200 + 1 + 70 = 271 bytes, over the 259-byte limit in the matching case.
    std::string longName = std::string(200, 'd') + "/" + std::string(70, 'f');
    s.Write("in/" + longName, "x");
    {
        // Sparse, so it takes no room on disk.
        std::ofstream((s.root / "in/huge.bin").string());
        // 0x100000001 bytes is 4 GiB plus one byte.
        fs::resize_file(s.root / "in/huge.bin", 0x100000001ull);
    }
    // Input failures end with status 1 and an out-of-range level with 2. Control characters appear
    // escaped in the message, and naming a folder ("sub", "ctl") checks the files found inside it.
    const FailCase cases[] = {
        {"missing file", {"ok.txt", "absent.txt"}, "no such file", 1},
        {"name over 259 bytes", {"ok.txt", longName}, "longer than 259", 1},
        {"member over 4 GiB", {"huge.bin"}, "larger than 4 GiB", 1},
        {"same member twice", {"ok.txt", "./ok.txt"}, "given twice", 1},
        {"same name in another case", {"ok.txt", "OK.TXT"}, "members ok.txt and OK.TXT are one name when read", 1},
        {"separators alike", {"sub/a.txt", "sub_a.txt"}, "members sub/a.txt and sub_a.txt are one name", 1},
        {"found in a folder", {"sub"}, "members sub/A.txt and sub/a.txt are one name", 1},
        {"parent step", {"../in/ok.txt"}, "name has a '..' component: ../in/ok.txt", 1},
        {"absolute path", {"/ok.txt"}, "absolute path: /ok.txt", 1},
        {"drive letter", {"C:ok.txt"}, "drive letter: C:ok.txt", 1},
        {"control character", {"bad\x1b.txt"}, "control character: bad\\x1b.txt", 1},
        {"control character in a folder", {"ctl"}, "control character: ctl/tab\\x09.txt", 1},
        {"level out of range", {"--level", "6", "ok.txt"}, "0 to 5", 2},
    };
    fs::path archive = s.root / "game.dat";
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The old archive is written again before every case, so each case checks on its own that
        // it was left untouched.
        s.Write("game.dat", "old archive");
        std::vector<std::string> args = {archive.string(), "-C", (s.root / "in").string()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        testing::internal::CaptureStderr();
        int status = RunCreate(args);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Exactly one newline on stderr means the reason fits on a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        std::vector<uint8_t> now = ReadAll(archive);
        EXPECT_EQ(std::string(now.begin(), now.end()), "old archive");
        // Only regular files are counted, so the "in" folder is ignored and game.dat must be the
        // only file.
        int entries = 0;
        for (const auto& e : fs::directory_iterator(s.root))
            entries += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, 1) << "a temporary file was left behind";
    }
}

}  // namespace
