// kvpack's help texts, its usage errors, its manual page, and the name rules the commands share.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "../../tools/kvpack/names.cpp"
#include "archive/reader.h"
#include "archive_fixture.h"
#include "kvpack_run.h"

// The general help mentions each command, and each command's own help starts with its usage line
// on stdout.
TEST_F(KvpackTool, HelpDescribesEveryCommand) {
  ToolRun all = RunKvpack("--help");
  EXPECT_EQ(all.status, 0);
  for (const char* command : {"list", "extract", "test", "create"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(all.out.find(std::string("kvpack ") + command + " "), std::string::npos) << all.out;
    ToolRun one = RunKvpack(std::string(command) + " --help");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.find(std::string("usage: kvpack ") + command), 0u) << one.out;
    EXPECT_EQ(one.err, "");
  }
}

// Usage errors exit with 2 and write nothing to stdout. stderr starts with one "kvpack:" line
// followed by the usage, and errors not tied to a command show the list usage.
TEST_F(KvpackTool, UnknownOptionsGiveOneLineAndTheUsage) {
  struct Case { const char* arguments; const char* line; const char* usage; };
  const Case cases[] = {{"list --bogus a.rar", "unknown option --bogus", "usage: kvpack list"},
                        {"extract a.rar m -o out --bogus", "unknown option --bogus", "usage: kvpack extract"},
                        {"extract a.rar m -o out -d dir", "-o and -d do not go together", "usage: kvpack extract"},
                        {"extract a.rar m", "give -o OUT or -d DIR", "usage: kvpack extract"},
                        {"test a.rar -x", "unknown option -x", "usage: kvpack test"},
                        {"test a.rar -p", "-p needs a value", "usage: kvpack test"},
                        {"create a.rar --bogus f", "unknown option --bogus", "usage: kvpack create"},
                        {"--bogus", "unknown option --bogus", "usage: kvpack list"},
                        {"frobnicate", "unknown command frobnicate", "usage: kvpack list"},
                        {"", "no command given", "usage: kvpack list"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun r = RunKvpack(c.arguments);
    // Create cases are skipped when the writer is not built.
    if (r.err.find("not built") != std::string::npos) continue;  // create without the writer
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find(std::string("kvpack: ") + c.line + "\n" + c.usage), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Every option that a help text names is described in the manual page too.
TEST_F(KvpackTool, ManualPageNamesEveryOption) {
  std::string page = ReadTextFile(std::string(KV_SOURCE_DIR) + "/docs/kvpack.1");
  ASSERT_FALSE(page.empty());
  std::set<std::string> options;
  for (const char* command : {"list", "extract", "test", "create"}) {
    std::string help = RunKvpack(std::string(command) + " --help").out;
    EXPECT_NE(page.find(std::string(".B ") + command), std::string::npos) << command;
    // Without multiline mode ^ matches only at the start of the text, so an option starting a
    // later line is caught by the preceding newline in \s.
    std::regex option(R"((^|[\s\[,])(--?[a-z]+))");
    for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i) options.insert((*i)[2]);
  }
  // Guards against the regex silently matching almost nothing.
  EXPECT_GE(options.size(), 10u);
  for (const std::string& o : options) {
    std::string roff;  // the page writes each '-' as "\-"
    for (char c : o) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << o;
  }
}

// The key that kvpack's duplicate checks use agrees with the reader's own comparison.
TEST(KvpackNames, KeyAgreesWithTheReadersMatch) {
  const char* names[] = {"data/char.sm", "DATA\\CHAR.SM", "data_char.sm", "Data/Char.SM", "data/char.sm ",
                         "datachar.sm", "\xc3\xa9", "\xc3\x89", "a\\b/c_d", "A_B_C_D", "", "x"};
  for (const char* a : names)
    for (const char* b : names)
      EXPECT_EQ(MemberNameKey(a) == MemberNameKey(b), CompareMemberNames(a, b) == 0) << a << " | " << b;
  // The key stops at an embedded NUL, upper-cases, and is cut to 259 characters.
  EXPECT_EQ(MemberNameKey(std::string("ab\0cd", 5)), "AB");
  EXPECT_EQ(MemberNameKey(std::string(300, 'a')), std::string(259, 'A'));
}

TEST(KvpackNames, UnsafeNamesAndTheirComponents) {
  struct Case { std::string name; const char* reason; std::vector<std::string> parts; };
  const Case cases[] = {
      {"a/b\\c.txt", nullptr, {"a", "b", "c.txt"}},
      {"./a//b", nullptr, {"a", "b"}},
      {"..x/y..", nullptr, {"..x", "y.."}},
      {"", "empty name", {}},
      {"..", "'..'", {}},
      {"a/../b", "'..'", {}},
      {"a\\..", "'..'", {}},
      {"/etc/passwd", "absolute", {}},
      {"\\\\server\\share", "absolute", {}},
      {"C:\\x", "drive letter", {}},
      {"z:x", "drive letter", {}},
      {"a\nb", "control", {}},
      {std::string("a\0b", 3), "control", {}},
      {"del\x7f", "control", {}},
      {"dir/", "no file name", {}},
      {".", "no file name", {}},
  };
  for (const Case& c : cases) {
    // Names are escaped in the trace so control characters and NULs print readably.
    SCOPED_TRACE(EscapedName(c.name));
    const char* reason = UnsafeNameReason(c.name);
    if (!c.reason) {
      EXPECT_EQ(reason, nullptr) << reason;
      EXPECT_EQ(NameComponents(c.name), c.parts);
    } else {
      ASSERT_NE(reason, nullptr);
      // Reasons are matched by substring, so wording around the key phrase can change.
      EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    }
  }
}
