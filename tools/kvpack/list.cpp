// kvpack list: a header, one aligned line per member and a totals line; -b gives bare names for scripts.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "members.h"
#include "names.h"

// Method byte as a short word: stored, m1 (fastest) to m5 (best), else its value.
static const char* MethodName(uint8_t method, char* scratch, size_t size) {
  // Values just above MethodStored map to m1 to m5, so MethodStored + 3 prints "m3"; any other
  // byte prints as hex, which with its NUL needs 5 bytes of scratch.
  if (method == MethodStored) return "stored";
  if (method > MethodStored && method <= MethodStored + 5) std::snprintf(scratch, size, "m%d", method - MethodStored);
  else std::snprintf(scratch, size, "0x%02X", method);
  return scratch;
}

// Returns fixed strings, so nothing needs freeing; both flags give "enciphered,solid", exactly the
// 16 characters of the Flags column, and neither flag gives "-".
static const char* FlagWords(uint16_t flags) {
  bool enciphered = flags & FlagEnciphered, solid = flags & FlagSolidContinue;
  if (enciphered && solid) return "enciphered,solid";
  if (enciphered) return "enciphered";
  if (solid) return "solid";
  return "-";
}

// Packed size as a share of the unpacked size, as archivers print it.
static std::string Ratio(uint64_t packed, uint64_t unpacked) {
  // A zero unpacked size prints "-" instead of dividing by zero; packed 250 of 1000 prints
  // "25.0%", and a packed size above the unpacked one prints above 100%.
  if (unpacked == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", double(packed) * 100.0 / double(unpacked));
  return text;
}

// Decimal digit count, at least 1: 0 gives 1 and 12345 gives 5.
static int Digits(uint64_t v) {
  int n = 1;
  while (v >= 10) v /= 10, n++;
  return n;
}

static void PrintTable(const MemberTable& table) {
  // Totals are summed before any line is printed because they are the widest numbers and set the
  // shared column width; an unpacked total of 1234567890 gives w = 10, and w never drops below 8,
  // so the "Unpacked" heading fits.
  uint64_t packed = 0, unpacked = 0;
  for (const MemberEntry& m : table.members) packed += m.header.packSize, unpacked += m.header.unpackSize;
  int w = Digits(packed > unpacked ? packed : unpacked);
  if (w < 8) w = 8;
  std::printf("%*s %*s %7s %-6s %-4s %-16s %s\n", w, "Packed", w, "Unpacked", "Ratio", "Method", "Ver", "Flags", "Name");
  for (const MemberEntry& m : table.members) {
    const FileHeaderRecord& h = m.header;
    char method[8];
    char version[8];
    // The version byte is split into tens and units, so 29 prints "2.9".
    std::snprintf(version, sizeof version, "%u.%u", h.version / 10u, h.version % 10u);
    // Names go through EscapedName, so control bytes in a stored name cannot move the cursor or
    // break the one-line-per-member layout.
    std::printf("%*" PRIu32 " %*" PRIu32 " %7s %-6s %-4s %-16s %s\n", w, h.packSize, w, h.unpackSize,
                Ratio(h.packSize, h.unpackSize).c_str(), MethodName(h.method, method, sizeof method), version,
                FlagWords(h.flags), EscapedName(m.name).c_str());
  }
  // The totals line reuses the column widths and says "member" only when the count is exactly 1.
  size_t count = table.members.size();
  std::printf("%*" PRIu64 " %*" PRIu64 " %7s %zu member%s\n", w, packed, w, unpacked, Ratio(packed, unpacked).c_str(),
              count, count == 1 ? "" : "s");
}

// argv starts after the word "list". A -h anywhere returns 0 at once. A lone "-" counts as the
// archive name, since options need more than one character. A second name is an error.
int KvpackList(int argc, char** argv) {
  const char* archive = nullptr;
  bool bare = false;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return PrintCommandHelp("list", stdout), 0;
    if (a == "-b" || a == "--bare") bare = true;
    else if (a.size() > 1 && a[0] == '-') return UsageError("list", ("unknown option " + a).c_str());
    else if (archive) return UsageError("list", "one archive only");
    else archive = argv[i];
  }
  if (!archive) return UsageError("list", "no archive given");
  MemberTable table = ReadMemberTable(archive);
  if (!table.opened) {
    std::fprintf(stderr, "kvpack: cannot open %s\n", archive);
    return 1;
  }
  // Bare mode prints escaped names only, one per line, with no header or totals.
  if (bare)
    for (const MemberEntry& m : table.members) std::printf("%s\n", EscapedName(m.name).c_str());
  else
    PrintTable(table);
  // Damage is reported after the listing, so the members read before it are still shown, and the
  // exit code is then 1.
  if (!table.damage.empty()) {
    std::fprintf(stderr, "kvpack: %s: damaged archive: %s\n", archive, table.damage.c_str());
    return 1;
  }
  return 0;
}
