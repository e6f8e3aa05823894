// png_decode.cpp: any PNG to 8-bit RGBA through libpng's bounded memory reader.
#include <png.h>

#include <cstring>

#include "kvasset.h"

namespace {
constexpr uint32_t kMaxSide = 4096;  // far beyond any asset; keeps a bad header from a huge allocation
}

// Checks the signature, reads the header, bounds the size, then decodes into 4 bytes per pixel, R
// G B A. image is changed only when every step succeeds.
int DecodePng(const Bytes& file, RgbaImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
    error = "not a PNG file";
    return 0;
  }
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
    error = std::string("unreadable PNG: ") + png.message;
    return 0;
  }
  // The header read has already allocated libpng state, so this early exit must free it.
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    error = "PNG size out of range";
    return 0;
  }
  png.format = PNG_FORMAT_RGBA;
  // With the RGBA format set, this is width * height * 4 bytes. The largest allowed picture, 4096
  // x 4096, needs 64 MiB.
  Bytes pixels(PNG_IMAGE_SIZE(png));
  // A row stride of 0 lets libpng use the packed row length; there is no background colour and no
  // colour map.
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    error = std::string("unreadable PNG: ") + png.message;
    png_image_free(&png);
    return 0;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // The swap hands over the decoded buffer only once decoding has succeeded.
  image.pixels.swap(pixels);
  return 1;
}

int LoadPng(const std::string& path, RgbaImage& image, std::string& error) {
  Bytes file;
  if (!ReadWholeFile(path, file, error)) return 0;
  if (!DecodePng(file, image, error)) {
    error = path + ": " + error;
    return 0;
  }
  return 1;
}
