// main.cpp: the kvasset command line: one subcommand per kind of engine asset.
#include <cstdio>
#include <cstring>

#include "game/resources.h"
#include "core/extraction.h"
#include "kvasset.h"

#ifndef KV_ASSET_PALETTE
#define KV_ASSET_PALETTE "assets/palette/palette.txt"
#endif

namespace {

// Path of the palette that sm, pcx and ptable load. main replaces it when "--palette PATH" comes
// before the command name, so it is set before any command runs.
std::string g_palettePath = KV_ASSET_PALETTE;

// Prints one error line on stderr, passed through PrintableText first, and returns exit status 1.
// Commands return this on failure; usage errors return 2 instead.
int Fail(const std::string& error) {
  std::fprintf(stderr, "kvasset: %s\n", PrintableText(error).c_str());
  return 1;
}

int Palette(AssetPalette& palette, std::string& error) { return LoadPaletteFile(g_palettePath, palette, error); }

// argv[0] is the output bank and argv[1..] are the frames in bank order. The frame count is
// checked before any PNG is read, so 121 frames fail at once. BuildSpriteBank checks the same
// limit again.
int CmdSm(int argc, char** argv) {
  AssetPalette palette;
  std::string error;
  if (!Palette(palette, error)) return Fail(error);
  if (argc - 1 > kAssetMaxFrames)
    return Fail(std::string(argv[0]) + ": too many frames: " + std::to_string(argc - 1) +
                " (a bank holds at most " + std::to_string(kAssetMaxFrames) + ")");
  std::vector<IndexedFrame> frames;
  for (int i = 1; i < argc; ++i) {
    RgbaImage image;
    if (!LoadPng(argv[i], image, error)) return Fail(error);
    IndexedFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    // The frame takes its size from the PNG. The file name is passed only so that ImageToIndices
    // can name the file in its messages.
    if (!ImageToIndices(image, palette, argv[i], frame.pixels, error)) return Fail(error);
    frames.push_back(std::move(frame));
  }
  Bytes out;
  if (!BuildSpriteBank(frames, out, error)) return Fail(std::string(argv[0]) + ": " + error);
  // The bank is written only after every frame has converted, so a bad frame leaves no output
  // file.
  return WriteWholeFile(argv[0], out, error) ? 0 : Fail(error);
}

// The dispatch table guarantees exactly two arguments: argv[0] is the output and argv[1] is the
// PNG. The || chain stops at the first failure, and that step's message is already in error.
int CmdPcx(int, char** argv) {
  AssetPalette palette;
  std::string error;
  RgbaImage image;
  Bytes indices, out;
  if (!Palette(palette, error) || !LoadPng(argv[1], image, error) ||
      !ImageToIndices(image, palette, argv[1], indices, error))
    return Fail(error);
  if (!BuildMapPcx(indices, image.width, image.height, palette, out, error))
    return Fail(std::string(argv[1]) + ": " + error);
  return WriteWholeFile(argv[0], out, error) ? 0 : Fail(error);
}

int CmdMask(int, char** argv) {
  std::string error;
  RgbaImage image;
  Bytes out;
  if (!LoadPng(argv[1], image, error)) return Fail(error);
  if (!BuildMask(image, out, error)) return Fail(std::string(argv[1]) + ": " + error);
  return WriteWholeFile(argv[0], out, error) ? 0 : Fail(error);
}

// Reads the glyph sheet as raw bytes and hands them to the chosen builder as one string. The
// fnt-english and fnt-hangul commands differ only in the builder they pass.
int CmdFont(char** argv, int (*build)(const std::string&, Bytes&, std::string&)) {
  std::string error;
  Bytes sheet, out;
  if (!ReadWholeFile(argv[1], sheet, error)) return Fail(error);
  if (!build(std::string(sheet.begin(), sheet.end()), out, error))
    return Fail(std::string(argv[1]) + ": " + error);
  return WriteWholeFile(argv[0], out, error) ? 0 : Fail(error);
}

int CmdEnglish(int, char** argv) { return CmdFont(argv, BuildEnglishFont); }
int CmdHangul(int, char** argv) { return CmdFont(argv, BuildHangulFont); }

int CmdPTable(int, char** argv) {
  AssetPalette palette;
  std::string error;
  if (!Palette(palette, error)) return Fail(error);
  Bytes out;
  BuildBlendTables(palette, out);
  return WriteWholeFile(argv[0], out, error) ? 0 : Fail(error);
}

// DerivePasswordText fills the 11-byte buffer, and printf reads it as zero-terminated text.
int CmdPassword(int, char**) {
  char password[11];
  DerivePasswordText(password);
  std::printf("%s\n", password);
  return 0;
}

// One subcommand. minArgs and maxArgs count the arguments after the command name, and run receives
// them with the first one in argv[0].
struct Command {
  const char* name;
  int minArgs;
  int maxArgs;  // -1: no limit
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Looked up by exact name in this order. Usage also prints the usage texts in this order.
const Command kCommands[] = {
    {"sm", 2, -1, CmdSm, "sm OUT.sm FRAME.png...   sprite bank, frames in order (at most 120)"},
    {"pcx", 2, 2, CmdPcx, "pcx OUT.pcx IMAGE.png     1000 x 1000 map picture with its palette"},
    {"mask", 2, 2, CmdMask, "mask OUT IMAGE.png        1000 x 1000 one-bit mask (black = clear)"},
    {"fnt-english", 2, 2, CmdEnglish, "fnt-english OUT SHEET     8 x 16 ASCII font from a glyph sheet"},
    {"fnt-hangul", 2, 2, CmdHangul, "fnt-hangul OUT SHEET      16 x 16 jamo font from a glyph sheet"},
    {"ptable", 1, 1, CmdPTable, "ptable OUT                the four palette blend tables"},
    {"password", 0, 0, CmdPassword, "password                  print the archive password"},
};

// Exit status 2 marks wrong usage, apart from command failures, which return 1.
int Usage() {
  std::fprintf(stderr, "usage: kvasset [--palette palette.txt] COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  // "--palette" is recognised only as the very first argument and only when a value follows it.
  // "kvasset --palette" on its own falls through and is reported as an unknown command.
  if (at + 1 < argc && std::strcmp(argv[at], "--palette") == 0) {
    g_palettePath = argv[at + 1];
    at += 2;
  }
  if (at >= argc) return Usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[at], c.name) != 0) continue;
    // For example, "kvasset --palette p.txt pcx out.pcx in.png" has argc 6 and at 3. That gives
    // args = 6 - 3 - 1 = 2, and run sees out.pcx as argv[0].
    const int args = argc - at - 1;
    // A maxArgs of -1 skips the upper bound, so sm accepts any count from 2 up.
    if (args < c.minArgs || (c.maxArgs >= 0 && args > c.maxArgs)) return Usage();
    return c.run(args, argv + at + 1);
  }
  std::fprintf(stderr, "kvasset: unknown command \"%s\"\n", PrintableText(argv[at]).c_str());
  return Usage();
}
