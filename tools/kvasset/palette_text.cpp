// palette_text.cpp: reads the shared palette source, 256 lines of "R G B".
#include <cstdlib>
#include <sstream>

#include "kvasset.h"

namespace {

// One component: decimal 0..255 and nothing else.
int ParseComponent(const std::string& word, int& value) {
  // Words of more than three digits are refused before the loop, so value cannot overflow. "007"
  // is accepted; "256" passes the digit loop but fails the final range check.
  if (word.empty() || word.size() > 3) return 0;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

}  // namespace

// On each line, text from '#' onward is dropped. A line left with no words is skipped. Any other
// line must hold exactly three components, and lines fill palette entries 0..255 in order.
int ParsePaletteText(const std::string& text, AssetPalette& palette, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int entry = 0;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    int values[3];
    int count = 0;
    while (words >> word) {
      // Checking count == 3 first refuses a fourth word before it could be written past values[2].
      if (count == 3 || !ParseComponent(word, values[count])) {
        error = "palette line " + std::to_string(lineNumber) + ": expected three components 0..255";
        return 0;
      }
      ++count;
    }
    if (count == 0) continue;
    if (count != 3) {
      error = "palette line " + std::to_string(lineNumber) + ": expected three components 0..255";
      return 0;
    }
    // A 257th colour is reported at its own line rather than after the whole file has been read.
    if (entry == 256) {
      error = "palette line " + std::to_string(lineNumber) + ": more than 256 colours";
      return 0;
    }
    for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = static_cast<uint8_t>(values[c]);
    ++entry;
  }
  // Fewer than 256 colour lines fail here, and the message gives the count found.
  if (entry != 256) {
    error = "palette has " + std::to_string(entry) + " colours, needs 256";
    return 0;
  }
  return 1;
}

int LoadPaletteFile(const std::string& path, AssetPalette& palette, std::string& error) {
  Bytes file;
  if (!ReadWholeFile(path, file, error)) return 0;
  // The path is prefixed only to parse errors; ReadWholeFile's own message is passed on unchanged.
  if (!ParsePaletteText(std::string(file.begin(), file.end()), palette, error)) {
    error = path + ": " + error;
    return 0;
  }
  return 1;
}
