// asset_fixtures.h: shared helpers of the asset tests: the real palette, in-memory PNGs, temp files.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "kvasset.h"

inline std::string SourcePath(const std::string& relative) { return std::string(KV_SOURCE_DIR) + "/" + relative; }

inline const AssetPalette& RealPalette() {
  static AssetPalette palette;
  static bool loaded = false;
  if (!loaded) {
    std::string error;
    loaded = LoadPaletteFile(SourcePath("assets/palette/palette.txt"), palette, error) == 1;
    EXPECT_TRUE(loaded) << error;
  }
  return palette;
}

// An RGBA picture whose pixels are the palette colours of the given indices;
// index 255 is written as the magenta key.
inline RgbaImage PictureOf(int width, int height, const Bytes& indices, const AssetPalette& palette) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  for (size_t p = 0; p < indices.size(); ++p) {
    for (int c = 0; c < 3; ++c) image.pixels[p * 4 + size_t(c)] = palette.rgb[indices[p]][c];
    image.pixels[p * 4 + 3] = 255;
  }
  return image;
}

inline Bytes EncodePng(const RgbaImage& image, bool withAlpha = true) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = uint32_t(image.width);
  png.height = uint32_t(image.height);
  png.format = PNG_FORMAT_RGBA;
  Bytes rgba = image.pixels;
  if (!withAlpha) {
    png.format = PNG_FORMAT_RGB;
    Bytes rgb;
    for (size_t p = 0; p + 3 < rgba.size(); p += 4) rgb.insert(rgb.end(), &rgba[p], &rgba[p] + 3);
    rgba.swap(rgb);
  }
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// A file in a temporary folder of its own, removed with the folder when the
// holder goes; two tests running at once never meet in one file.
struct TempFile {
  std::string folder;
  std::string path;
  explicit TempFile(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kv-asset-XXXXXX";
    if (mkdtemp(&templ[0]) != nullptr) folder = templ;
    EXPECT_FALSE(folder.empty()) << "no temporary folder";
    path = folder + "/" + name;
  }
  ~TempFile() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};
