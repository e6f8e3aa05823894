// kvpack's entry: dispatches the list, extract and create subcommands.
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

static int PrintUsage() {
  std::fprintf(stderr,
               "usage: kvpack list ARCHIVE\n"
               "       kvpack extract ARCHIVE MEMBER -o OUT [-p PASSWORD]\n"
               "       kvpack create ...   (see kvpack create without arguments)\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return PrintUsage();
  const char* command = argv[1];
  if (std::strcmp(command, "list") == 0) return KvpackList(argc - 2, argv + 2);
  if (std::strcmp(command, "extract") == 0) return KvpackExtract(argc - 2, argv + 2);
  if (std::strcmp(command, "create") == 0) {
#ifdef KV_HAVE_WRITER
    return KvpackCreate(argc - 2, argv + 2);
#else
    std::fprintf(stderr, "kvpack: create is not built into this kvpack (no archive writer)\n");
    return 2;
#endif
  }
  return PrintUsage();
}
