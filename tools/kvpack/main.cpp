// kvpack's entry: dispatches the list, extract, test and create subcommands.
#include <cstdio>
#include <cstring>

#include "commands.h"

#ifdef KV_HAVE_WRITER
// Stands in until the writer's create command is linked in; its definition wins.
__attribute__((weak)) int KvpackCreate(int, char**) {
  std::fprintf(stderr, "kvpack: create is not built into this kvpack yet\n");
  return 2;
}
#endif

static bool IsHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

// Only arguments before "--" are checked for help, so a name after "--" that looks like -h is
// passed on to create.
static int Create(int argc, char** argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; i++)
    if (IsHelp(argv[i])) return PrintCommandHelp("create", stdout), 0;
#ifdef KV_HAVE_WRITER
  return KvpackCreate(argc, argv);
#else
  std::fprintf(stderr, "kvpack: create is not built into this kvpack (no archive writer)\n");
  return 2;
#endif
}

int main(int argc, char** argv) {
  // With no command, the usage error is given without a subcommand name.
  if (argc < 2) return UsageError(nullptr, "no command given");
  const char* command = argv[1];
  if (IsHelp(command)) return PrintCommandHelp(nullptr, stdout), 0;
  // Each subcommand gets the arguments after its own name, with argc reduced to match.
  if (std::strcmp(command, "list") == 0) return KvpackList(argc - 2, argv + 2);
  if (std::strcmp(command, "extract") == 0) return KvpackExtract(argc - 2, argv + 2);
  if (std::strcmp(command, "test") == 0) return KvpackTest(argc - 2, argv + 2);
  if (std::strcmp(command, "create") == 0) return Create(argc - 2, argv + 2);
  // %.100s cuts the echoed command to 100 bytes, so the message always fits the 160-byte buffer; a
  // leading '-' is called an option, anything else a command.
  char problem[160];
  std::snprintf(problem, sizeof problem, "%s %.100s", command[0] == '-' ? "unknown option" : "unknown command",
                command);
  return UsageError(nullptr, problem);
}
