// kvpack's usage texts: the short form for errors and the full form for --help.
#include <cstring>

#include "commands.h"

namespace {

// name is what PrintCommandHelp matches; usage is printed for errors and help alike; details are
// printed only for --help.
struct CommandHelp {
  const char* name;
  const char* usage;
  const char* details;
};

// This order is the order of the combined usage printed when no command is given.
const CommandHelp Helps[] = {
    {"list", "kvpack list [-b] ARCHIVE",
     "Prints a header line, one line per member (packed size, unpacked size, ratio,\n"
     "method, version, flags, name) and a totals line.\n"
     "  -b, --bare   only the names, one per line, for scripts\n"
     "Control characters and bytes that are not UTF-8 in names print as \\xHH.\n"},
    {"extract", "kvpack extract ARCHIVE MEMBER -o OUT [-p PASSWORD]\n"
                "       kvpack extract ARCHIVE [MEMBER...] -d DIR [-p PASSWORD]",
     "Extracts members; nothing is written unless the member's CRC-32 matches.\n"
     "  -o OUT       write one member to OUT: a device or FIFO is written into, a\n"
     "               symbolic link's target gets the bytes, a regular file is replaced\n"
     "               whole and keeps its mode and owner\n"
     "  -d DIR       write the named members, or all, below DIR under their stored\n"
     "               names ('\\' and '/' separate folders); names with '..', absolute\n"
     "               paths, drive letters or control characters are refused\n"
     "  -p PASSWORD  password of enciphered members\n"
     "MEMBER matches stored names ignoring ASCII case, with '\\', '/' and '_' alike.\n"},
    {"test", "kvpack test ARCHIVE [-p PASSWORD]",
     "Decodes every member and checks its CRC-32: one line per member, OK or the\n"
     "reason, then a summary. Exit status 0 only when every member is OK.\n"
     "  -p PASSWORD  password of enciphered members\n"},
    {"create", "kvpack create ARCHIVE [-C DIR] [-p PASSWORD] [--solid] [--store] [--level 0..5] FILES...",
     "Writes a new archive of FILES (folders with everything below them); the\n"
     "archive is complete or left as it was.\n"
     "  -C DIR       FILES are relative to DIR; member names are the paths as given\n"
     "  -p PASSWORD  encipher every member\n"
     "  --solid      one compressed stream through all members\n"
     "  --store      store without compression\n"
     "  --level N    0 (store) to 5 (smallest)\n"
     "Refused: names that match each other when read (ASCII case, '\\', '/', '_'),\n"
     "names with '..', absolute paths, drive letters or control characters.\n"},
};

// Appended after every command's details.
const char* const Common =
    "  -h, --help   this text\n"
    "Exit status: 0 success, 1 failure, 2 wrong usage.\n";

}  // namespace

// With no command, each usage is followed by a newline and six spaces, so the next one lines up
// under the first after "usage:". An unknown command name prints nothing.
void PrintCommandHelp(const char* command, FILE* to) {
  if (!command) {
    std::fprintf(to, "usage:");
    for (const CommandHelp& h : Helps) std::fprintf(to, " %s\n      ", h.usage);
    std::fprintf(to, " kvpack [COMMAND] --help\n\nSee kvpack COMMAND --help or man kvpack for each command.\n");
    return;
  }
  for (const CommandHelp& h : Helps)
    if (std::strcmp(h.name, command) == 0) {
      std::fprintf(to, "usage: %s\n", h.usage);
      // Details go only to stdout, so a usage error on stderr shows just the usage lines.
      if (to == stdout) std::fprintf(to, "\n%s%s", h.details, Common);
    }
}

// Prints the problem first, then the command's short usage, on stderr.
int UsageError(const char* command, const char* problem) {
  std::fprintf(stderr, "kvpack: %s\n", problem);
  PrintCommandHelp(command, stderr);
  return 2;
}
