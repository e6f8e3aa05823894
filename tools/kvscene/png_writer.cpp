// png_writer.cpp: writes an indexed frame and its 256 colours as a paletted PNG through libpng.
#include "png_writer.h"

#include <png.h>

#include <cstdio>

namespace {

// libpng reports errors by longjmp; everything it touches lives in this frame.
int WriteRows(FILE* file, png_structp png, png_infop info, const uint8_t* pixels, int width, int height,
              const uint8_t palette[256][3]) {
  // When libpng fails it longjmps back here with a nonzero value, and the write is reported as 0.
  if (setjmp(png_jmpbuf(png))) return 0;
  png_init_io(png, file);
  // Bit depth 8 with a palette type means each pixel byte is one palette index.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = palette[i][0];
    colours[i].green = palette[i][1];
    colours[i].blue = palette[i][2];
  }
  // All 256 entries are always written, whether or not the frame uses them.
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  // Rows are width bytes apart: with width 640, row 2 starts at byte 1280.
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * width);
  png_write_end(png, info);
  return 1;
}

}  // namespace

int WriteIndexedPng(const char* path, const uint8_t* pixels, int width, int height,
                    const uint8_t palette[256][3]) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  int ok = 0;
  if (png != nullptr && info != nullptr) ok = WriteRows(file, png, info, pixels, width, height, palette);
  // Releases whatever was created; info is passed only if it exists.
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // A failed close can lose buffered data, so it turns a successful write into 0.
  if (std::fclose(file) != 0) ok = 0;
  return ok;
}
