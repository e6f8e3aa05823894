// kvpack extract: one member to -o OUT, or the named members (or all) below -d DIR, each only when its CRC-32 matches.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "commands.h"
#include "members.h"
#include "names.h"
#include "output.h"

namespace {

// All pointers point into argv; a null means the option or archive was not given.
struct ExtractArgs {
  const char* archive = nullptr;
  std::vector<const char*> members;
  const char* out = nullptr;
  const char* folder = nullptr;
  const char* password = nullptr;
};

// 0 when parsed, else the exit status of the usage error already printed.
int ParseExtractArgs(int argc, char** argv, ExtractArgs& a, bool& help) {
  // Also returns 0 for --help, with help set, so the caller tests help after the status. A lone
  // "-" is treated as a name because of the size > 1 check.
  bool optionsDone = false;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    bool option = !optionsDone && arg.size() > 1 && arg[0] == '-';
    if (!option) {
      if (!a.archive) a.archive = argv[i];
      else a.members.push_back(argv[i]);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
      return 0;
    } else if (arg == "-o" || arg == "-d" || arg == "-p") {
      if (i + 1 >= argc) return UsageError("extract", (arg + " needs a value").c_str());
      // A reference to the chosen field lets one branch handle -o, -d and -p, and a second use of
      // the same option is refused.
      const char*& slot = arg == "-o" ? a.out : arg == "-d" ? a.folder : a.password;
      if (slot) return UsageError("extract", (arg + " given twice").c_str());
      slot = argv[++i];
    } else {
      return UsageError("extract", ("unknown option " + arg).c_str());
    }
  }
  if (!a.archive) return UsageError("extract", "no archive given");
  if (a.out && a.folder) return UsageError("extract", "-o and -d do not go together");
  if (!a.out && !a.folder) return UsageError("extract", "give -o OUT or -d DIR");
  // With -o, exactly one member must be named; with -d, any number, and none means all.
  if (a.out && a.members.size() != 1) return UsageError("extract", "-o takes exactly one MEMBER");
  return 0;
}

// The reader keeps at most 259 characters of path and name, 255 of password.
bool FitsTheReader(const char* archive, const char* member, const char* password) {
  if (std::strlen(archive) <= 259 && std::strlen(member) <= 259 && (!password || std::strlen(password) <= 255))
    return true;
  std::fprintf(stderr, "kvpack: archive path or member name too long (259 at most), or password (255 at most)\n");
  return false;
}

// The header is looked up only to explain a failure. It is the first member with the same key, and
// stays null when none matches or the table cannot be read.
int ExtractToOut(const ExtractArgs& a) {
  const char* member = a.members[0];
  if (!FitsTheReader(a.archive, member, a.password)) return 1;
  MemberTable table = ReadMemberTable(a.archive);
  const FileHeaderRecord* header = nullptr;
  for (const MemberEntry& m : table.members)
    if (MemberNameKey(m.name) == MemberNameKey(member)) {
      header = &m.header;
      break;
    }
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // On success data holds size bytes from ArchiveExtract, which this function frees once the
  // output is written.
  if (!ArchiveExtract(&data, &size, member, a.archive, a.password)) {
    std::fprintf(stderr, "kvpack: cannot extract %s from %s: %s\n", EscapedName(member).c_str(), a.archive,
                 FailureReason(header, a.password).c_str());
    return 1;
  }
  std::string note;
  std::string problem = WriteOutFile(a.out, data, size, note);
  std::free(data);
  if (!problem.empty()) {
    std::fprintf(stderr, "kvpack: %s: %s\n", a.out, problem.c_str());
    return 1;
  }
  // A note is not a failure; the exit status stays 0.
  if (!note.empty()) std::fprintf(stderr, "kvpack: note: %s %s\n", a.out, note.c_str());
  return 0;
}

// One member below the folder: "" when written, else why not.
std::string ExtractOne(const ExtractArgs& a, const OutFolder& folder, const MemberEntry& m, int shadow,
                       const MemberTable& table) {
  // Checks run in order: an unsafe name, then the reader's length limit, then shadowing. shadow is
  // the index of an earlier member with the same key, or negative when there is none.
  if (const char* unsafe = UnsafeNameReason(m.name)) return std::string("refused: ") + unsafe;
  if (m.name.size() > ReaderNameLimit) return "name longer than the reader's 259 bytes";
  if (shadow >= 0)
    return "same name when read as the earlier member " + EscapedName(table.members[size_t(shadow)].name) +
           "; it cannot be extracted";
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!ArchiveExtract(&data, &size, m.name.c_str(), a.archive, a.password)) return FailureReason(&m.header, a.password);
  std::string problem = WriteBelowFolder(folder, NameComponents(m.name), data, size);
  std::free(data);
  return problem;
}

int ExtractToFolder(const ExtractArgs& a) {
  // An empty member name is passed here because each member's name is checked later, in
  // ExtractOne.
  if (!FitsTheReader(a.archive, "", a.password)) return 1;
  MemberTable table = ReadMemberTable(a.archive);
  if (!table.opened) {
    std::fprintf(stderr, "kvpack: cannot open %s\n", a.archive);
    return 1;
  }
  std::vector<int> shadows = ShadowingMembers(table);
  // Each named member picks the member the reader would return for it.
  std::vector<bool> chosen(table.members.size(), a.members.empty());
  int failures = 0;
  for (const char* wanted : a.members) {
    bool found = false;
    for (size_t i = 0; i < table.members.size() && !found; i++)
      if (shadows[i] < 0 && MemberNameKey(table.members[i].name) == MemberNameKey(wanted)) chosen[i] = found = true;
    if (!found) {
      std::fprintf(stderr, "kvpack: %s: not in %s\n", EscapedName(wanted).c_str(), a.archive);
      failures++;
    }
  }
  OutFolder folder;
  std::string problem = OpenOutFolder(a.folder, folder);
  if (!problem.empty()) {
    std::fprintf(stderr, "kvpack: %s\n", problem.c_str());
    return 1;
  }
  // Members are extracted in archive order, and a failure is counted and reported without stopping
  // the rest.
  for (size_t i = 0; i < table.members.size(); i++) {
    if (!chosen[i]) continue;
    problem = ExtractOne(a, folder, table.members[i], shadows[i], table);
    if (!problem.empty()) {
      std::fprintf(stderr, "kvpack: %s: %s\n", EscapedName(table.members[i].name).c_str(), problem.c_str());
      failures++;
    }
  }
  CloseOutFolder(folder);
  // Damage is reported after extraction, so members that could be read are still written, but the
  // exit status is 1.
  if (!table.damage.empty()) {
    std::fprintf(stderr, "kvpack: %s: damaged archive: %s\n", a.archive, table.damage.c_str());
    failures++;
  }
  return failures ? 1 : 0;
}

}  // namespace

int KvpackExtract(int argc, char** argv) {
  ExtractArgs a;
  bool help = false;
  if (int status = ParseExtractArgs(argc, argv, a, help)) return status;
  // The comma expression prints the full help to stdout and returns 0.
  if (help) return PrintCommandHelp("extract", stdout), 0;
  return a.out ? ExtractToOut(a) : ExtractToFolder(a);
}
