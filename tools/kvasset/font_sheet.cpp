// font_sheet.cpp: compiles plain-text glyph sheets ('#' ink, '.' blank) into the two font files.
#include <sstream>

#include "kvasset.h"

namespace {

constexpr int kGlyphRows = 16;

// One kind of glyph a sheet can hold: its header word, where its glyphs go
// and how wide they are.
struct GlyphGroup {
  const char* keyword;
  int sets;        // 1: the header has no set number
  int glyphsPerSet;
  int firstIndex;  // lowest index a header may name
  int width;       // 8 or 16 pixels
  int offset;      // of the group in the font file
};

const GlyphGroup kEnglishGroups[] = {{"char", 1, 128, 0, 8, 0}};
const GlyphGroup kHangulGroups[] = {
    {"initial", 8, 20, 1, 16, 0},
    {"medial", 4, 22, 1, 16, 5120},
    {"final", 4, 28, 1, 16, 7936},
};

int ParseNumber(const std::string& word, int& value) {
  if (word.empty() || word.size() > 6) return 0;
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  value = 0;
  for (size_t i = hex ? 2 : 0; i < word.size(); ++i) {
    const char c = word[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + digit;
  }
  return 1;
}

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

bool Skippable(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == ';';
}

// Finds the group and glyph slot a header line names; -1 on a bad header.
int ResolveHeader(const std::string& line, const GlyphGroup* groups, int groupCount, int& groupOut,
                  int& slotOut, std::string& error, int lineNumber) {
  std::istringstream words(line);
  std::string keyword, a, b, extra;
  words >> keyword >> a >> b >> extra;
  for (int g = 0; g < groupCount; ++g) {
    const GlyphGroup& group = groups[g];
    if (keyword != group.keyword) continue;
    int set = 0, index = 0;
    const bool ok = group.sets == 1 ? (ParseNumber(a, index) && b.empty())
                                    : (ParseNumber(a, set) && ParseNumber(b, index) && extra.empty());
    if (!ok || set >= group.sets || index < group.firstIndex || index >= group.glyphsPerSet) {
      error = At(lineNumber, "bad glyph header \"" + line + "\"");
      return -1;
    }
    groupOut = g;
    slotOut = set * group.glyphsPerSet + index;
    return 0;
  }
  error = At(lineNumber, "expected a glyph header, found \"" + line + "\"");
  return -1;
}

// Sets the bit of one ink pixel; 16-pixel rows interleave even and odd columns.
void PutInk(uint8_t* glyph, int width, int row, int column) {
  if (width == 8) {
    glyph[row] |= uint8_t(0x80 >> column);
  } else {
    glyph[2 * row + (column & 1)] |= uint8_t(0x80 >> (column / 2));
  }
}

int CompileSheet(const std::string& sheet, const GlyphGroup* groups, int groupCount, int fileSize,
                 Bytes& out, std::string& error) {
  out.assign(size_t(fileSize), 0);
  std::vector<std::vector<bool>> seen(static_cast<size_t>(groupCount));
  for (int g = 0; g < groupCount; ++g) seen[size_t(g)].assign(size_t(groups[g].sets * groups[g].glyphsPerSet), false);
  std::istringstream lines(sheet);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (Skippable(line)) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int g = 0, slot = 0;
    if (ResolveHeader(line, groups, groupCount, g, slot, error, lineNumber) < 0) break;
    const GlyphGroup& group = groups[g];
    if (seen[size_t(g)][size_t(slot)]) {
      error = At(lineNumber, "glyph \"" + line + "\" given twice");
      break;
    }
    seen[size_t(g)][size_t(slot)] = true;
    const int glyphBytes = group.width * kGlyphRows / 8;
    uint8_t* glyph = &out[size_t(group.offset + slot * glyphBytes)];
    for (int row = 0; row < kGlyphRows && error.empty(); ++row) {
      if (!std::getline(lines, line)) {
        error = At(lineNumber, "glyph ends after " + std::to_string(row) + " of 16 rows");
        break;
      }
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (int(line.size()) != group.width) {
        error = At(lineNumber, "row must be " + std::to_string(group.width) + " characters");
        break;
      }
      for (int x = 0; x < group.width; ++x) {
        if (line[size_t(x)] == '#') PutInk(glyph, group.width, row, x);
        else if (line[size_t(x)] != '.') {
          error = At(lineNumber, "only '#' and '.' may draw a glyph");
          break;
        }
      }
    }
    if (!error.empty()) break;
  }
  // A sheet without a single glyph (empty, or only comments) is a mistake,
  // not a font of blank glyphs.
  bool any = false;
  for (const std::vector<bool>& group : seen) {
    for (bool s : group) any = any || s;
  }
  if (error.empty() && !any) error = "the sheet holds no glyph";
  if (!error.empty()) {
    out.clear();
    return 0;
  }
  return 1;
}

}  // namespace

int BuildEnglishFont(const std::string& sheet, Bytes& out, std::string& error) {
  error.clear();
  return CompileSheet(sheet, kEnglishGroups, 1, kAssetEnglishFontSize, out, error);
}

int BuildHangulFont(const std::string& sheet, Bytes& out, std::string& error) {
  error.clear();
  return CompileSheet(sheet, kHangulGroups, 3, kAssetHangulFontSize, out, error);
}
