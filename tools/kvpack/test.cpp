// kvpack test: decodes every member, checks its CRC-32 and says OK or why not, one line each, then a summary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "commands.h"
#include "members.h"
#include "names.h"

namespace {

// "" when the member decodes to its CRC-32 and can be extracted safely, else the reason.
std::string TestOne(const char* archive, const char* password, const MemberTable& table, size_t i, int shadow) {
  const MemberEntry& m = table.members[i];
  // A shadowed member is reported without decoding, because extraction goes by name and the reader
  // would return the earlier member's data instead.
  if (shadow >= 0)
    return "same name when read as the earlier member " + EscapedName(table.members[size_t(shadow)].name) +
           "; it cannot be extracted";
  // The name checks come before decoding: the reader cuts names at 259 bytes and at a NUL, so such
  // a name would reach a different member or none.
  if (m.name.size() > ReaderNameLimit) return "name longer than the reader's 259 bytes; it cannot be extracted";
  if (m.name.find('\0') != std::string::npos) return "name holds a NUL byte; it cannot be extracted";
  // Without a password, an enciphered member is not decoded at all.
  if ((m.header.flags & FlagEnciphered) && !password) return "enciphered; give the password with -p";
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // Only success matters here; the decoded bytes are freed right after.
  if (!ArchiveExtract(&data, &size, m.name.c_str(), archive, password)) return FailureReason(&m.header, password);
  std::free(data);
  // The unsafe-name check runs after decoding, so the data verdict is reported alongside it.
  if (const char* unsafe = UnsafeNameReason(m.name)) return std::string("data OK, but unsafe name: ") + unsafe;
  return "";
}

}  // namespace

int KvpackTest(int argc, char** argv) {
  const char* archive = nullptr;
  const char* password = nullptr;
  // argv starts after "test". -p takes the next argument as the password, and -h returns 0 as soon
  // as it is reached.
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return PrintCommandHelp("test", stdout), 0;
    if (a == "-p") {
      if (i + 1 >= argc) return UsageError("test", "-p needs a value");
      password = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("test", ("unknown option " + a).c_str());
    } else if (archive) {
      return UsageError("test", "one archive only");
    } else {
      archive = argv[i];
    }
  }
  if (!archive) return UsageError("test", "no archive given");
  // The archive path and password lengths are checked before anything is read, against limits of
  // 259 and 255.
  if (std::strlen(archive) > 259 || (password && std::strlen(password) > 255)) {
    std::fprintf(stderr, "kvpack: archive path too long (259 at most), or password (255 at most)\n");
    return 1;
  }
  MemberTable table = ReadMemberTable(archive);
  if (!table.opened) {
    std::fprintf(stderr, "kvpack: cannot open %s\n", archive);
    return 1;
  }
  // shadows[i] lines up with members[i]; -1 means no earlier member shares its reader key.
  std::vector<int> shadows = ShadowingMembers(table);
  size_t failed = 0;
  for (size_t i = 0; i < table.members.size(); i++) {
    std::string reason = TestOne(archive, password, table, i, shadows[i]);
    std::printf("%s: %s\n", EscapedName(table.members[i].name).c_str(), reason.empty() ? "OK" : reason.c_str());
    failed += reason.empty() ? 0 : 1;
  }
  size_t count = table.members.size();
  // Damage is printed after the member lines, so the members read before it are still tested.
  if (!table.damage.empty()) std::printf("%s: damaged archive: %s\n", archive, table.damage.c_str());
  std::printf("%zu member%s, %zu OK, %zu failed%s\n", count, count == 1 ? "" : "s", count - failed, failed,
              table.damage.empty() ? "" : ", archive damaged");
  std::fflush(stdout);
  // Any failed member or any damage makes the exit code 1.
  return failed == 0 && table.damage.empty() ? 0 : 1;
}
