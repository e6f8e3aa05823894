// kvasset_cli_test.cpp: the kvasset command line: exit status, error text and no output file for bad sources.
#include <sys/wait.h>

#include <cstdlib>

#include "asset_fixtures.h"
#include "game/resources.h"
#include "core/extraction.h"

namespace {

// The tool is run from the build tree, so the tests need the built kvasset binary.
const std::string kTool = std::string(KV_BINARY_DIR) + "/bin/kvasset";

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  Bytes b;
  std::string error;
  ReadWholeFile(path, b, error);
  return std::string(b.begin(), b.end());
}

// The arguments are pasted unquoted into a shell command, with stdout and stderr redirected into
// temporary files. Each case's argument string must therefore already be shell-ready, as the
// single-quoted binary command is.
RunResult RunTool(const std::string& args) {
  TempFile out("cli_stdout.txt"), err("cli_stderr.txt");
  const std::string command = kTool + " " + args + " >" + out.path + " 2>" + err.path;
  // std::system returns a wait status. Only a normal exit yields an exit code; anything else, such
  // as a signal, is reported as -1.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out.path), Slurp(err.path)};
}

// A file counts as existing when it can be opened for reading.
bool Exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

TEST(KvassetCommandLine, BadSourcesFailWithAReasonAndWriteNothing) {
  std::string error;
  TempFile offPalette("off_palette.png"), garbage("garbage.png"), small("small.png"), sheet("bad_sheet.txt");
  // Every pixel starts as palette index 40. The first three bytes then set pixel (0,0) to red 1,
  // green 2, blue 3, giving the off-palette colour #010203 the case expects.
  RgbaImage picture = PictureOf(3, 3, Bytes(9, 40), RealPalette());
  picture.pixels[0] = 1, picture.pixels[1] = 2, picture.pixels[2] = 3;
  ASSERT_EQ(WriteWholeFile(offPalette.path, EncodePng(picture), error), 1) << error;
  ASSERT_EQ(WriteWholeFile(garbage.path, Bytes{'n', 'o', 'p', 'e'}, error), 1) << error;
  ASSERT_EQ(WriteWholeFile(small.path, EncodePng(PictureOf(1, 1, Bytes{40}, RealPalette())), error), 1) << error;
  // A header with a single row, so the glyph ends after 1 of 16 rows.
  const std::string badSheet = "char 65\n........\n";
  ASSERT_EQ(WriteWholeFile(sheet.path, Bytes(badSheet.begin(), badSheet.end()), error), 1) << error;
  TempFile emptySheet("empty_sheet.txt"), binarySheet("binary_sheet.txt");
  ASSERT_EQ(WriteWholeFile(emptySheet.path, Bytes{}, error), 1) << error;
  // Control and high bytes in a header must come back escaped, as \x1B, \xFF and \x07, in the
  // error text.
  ASSERT_EQ(WriteWholeFile(binarySheet.path, Bytes{'c', 'h', 'a', 'r', ' ', 0x1B, '[', '2', 'J', 0xFF, 0x07, '\n'}, error), 1)
      << error;
  std::string manyFrames;
  // 121 copies of the 1 x 1 picture, one frame more than the tool accepts.
  for (int i = 0; i < 121; ++i) manyFrames += " " + small.path;

  TempFile out("cli_out.bin");
  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"map too small", "pcx " + out.path + " " + small.path, 1, "must be 1000 x 1000"},
      {"mask too small", "mask " + out.path + " " + small.path, 1, "mask is 1 x 1, must be 1000 x 1000"},
      {"colour off the palette", "sm " + out.path + " " + offPalette.path, 1, "pixel (0, 0) colour #010203"},
      {"not a PNG", "sm " + out.path + " " + garbage.path, 1, "not a PNG file"},
      {"missing file", "sm " + out.path + " " + garbage.path + ".none", 1, "cannot open"},
      {"121 frames", "sm " + out.path + manyFrames, 1, "too many frames: 121"},
      {"bad glyph sheet", "fnt-english " + out.path + " " + sheet.path, 1, "glyph ends after 1 of 16 rows"},
      {"empty English sheet", "fnt-english " + out.path + " " + emptySheet.path, 1, "the sheet holds no glyph"},
      {"empty Hangul sheet", "fnt-hangul " + out.path + " " + emptySheet.path, 1, "the sheet holds no glyph"},
      {"binary bytes escaped", "fnt-english " + out.path + " " + binarySheet.path, 1,
       "bad glyph header \"char \\x1B[2J\\xFF\\x07\""},
      {"binary command escaped", std::string("'b\x1b\xff' ") + out.path, 2, "unknown command \"b\\x1B\\xFF\""},
      {"missing palette", "--palette " + garbage.path + ".none ptable " + out.path, 1, "cannot open"},
      {"unknown command", "bake " + out.path, 2, "unknown command \"bake\""},
      {"missing argument", "pcx " + out.path, 2, "usage: kvasset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunTool(c.args);
    // Bad input exits with 1, while an unknown command or a missing argument exits with 2.
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No failing case may leave an output file, even a partial one.
    EXPECT_FALSE(Exists(out.path));
    // Every byte of stderr must be printable ASCII or a newline, so raw bytes taken from sources
    // or arguments never reach the terminal.
    for (unsigned char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "raw byte " << int(ch);
  }
}

TEST(KvassetCommandLine, GoodSourcesCompile) {
  TempFile out("cli_mask.chk");
  const RunResult mask = RunTool("mask " + out.path + " " + SourcePath("assets/map/falling-collision.png"));
  EXPECT_EQ(mask.status, 0) << mask.err;
  // 1000 x 1000 pixels at one bit each is 1,000,000 / 8 = 125000 bytes.
  EXPECT_EQ(Slurp(out.path).size(), 125000u);

  // The printed password is the one the engine derives, ready for a command line.
  char password[11];
  DerivePasswordText(password);
  const RunResult printed = RunTool("password");
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, std::string(password) + "\n");
  // The password has no spaces, controls, double quotes, backslashes or dollar signs, so it can be
  // pasted inside a double-quoted shell argument unchanged.
  for (char c : std::string(password)) EXPECT_TRUE(c > ' ' && c < 127 && c != '"' && c != '\\' && c != '$') << c;
}

}  // namespace
