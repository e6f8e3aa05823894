// kvasset.h: the asset compiler's steps, from editable sources to engine asset bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The shared palette: 256 colours, 8 bits per component.
struct AssetPalette {
  uint8_t rgb[256][3];
};

// A decoded source picture, 8-bit RGBA, row-major.
struct RgbaImage {
  int width = 0;
  int height = 0;
  Bytes pixels;  // width * height * 4
};

constexpr int kAssetMapSize = 1000;
constexpr int kAssetMaskBytes = kAssetMapSize / 8 * kAssetMapSize;
constexpr int kAssetMaxFrames = 120;
constexpr int kAssetMaxFrameSide = 1024;
constexpr int kAssetSpriteKey = 255;
constexpr int kAssetPTableSize = 4 * 256 * 256;
constexpr int kAssetEnglishFontSize = 2048;
constexpr int kAssetHangulFontSize = 11520;

// Every step returns 1 on success and 0 with a one-line reason in error.

// palette.txt: 256 lines "R G B", '#' starts a comment, blank lines ignored.
int ParsePaletteText(const std::string& text, AssetPalette& palette, std::string& error);
int LoadPaletteFile(const std::string& path, AssetPalette& palette, std::string& error);

// Any PNG colour type, converted to 8-bit RGBA. Bounded: the file is read whole
// and libpng never reads past it.
int DecodePng(const Bytes& file, RgbaImage& image, std::string& error);
int LoadPng(const std::string& path, RgbaImage& image, std::string& error);

// Palette index of every pixel, matched by exact colour; fully transparent
// pixels and the key colour give index 255; name prefixes the error.
int ImageToIndices(const RgbaImage& image, const AssetPalette& palette, const std::string& name,
                   Bytes& indices, std::string& error);

// ".sm" bank from frames already turned into indices.
struct IndexedFrame {
  int width = 0;
  int height = 0;
  Bytes pixels;
};
int BuildSpriteBank(const std::vector<IndexedFrame>& frames, Bytes& out, std::string& error);

// Run-length coded 1000 x 1000 PCX with the palette at the end. Refuses a
// picture that uses index 0 or 255 (the two transparent keys).
int BuildMapPcx(const Bytes& indices, int width, int height, const AssetPalette& palette,
                Bytes& out, std::string& error);

// 125000-byte mask: a pixel is set unless it is black or fully transparent.
int BuildMask(const RgbaImage& image, Bytes& out, std::string& error);

// Glyph sheets (see assets/README.md).
int BuildEnglishFont(const std::string& sheet, Bytes& out, std::string& error);
int BuildHangulFont(const std::string& sheet, Bytes& out, std::string& error);

// Four 256 x 256 blend tables: 25 %, 50 %, 75 % of the second colour over the
// first, and their sum; each entry the nearest palette index other than 0 and 255.
void BuildBlendTables(const AssetPalette& palette, Bytes& out);
int NearestPaletteIndex(const AssetPalette& palette, int r, int g, int b);

// The text with every byte outside printable ASCII written as \xNN (and a
// backslash as \\), so an error message never echoes raw binary bytes.
std::string PrintableText(const std::string& text);
int ReadWholeFile(const std::string& path, Bytes& out, std::string& error);
int WriteWholeFile(const std::string& path, const Bytes& data, std::string& error);
