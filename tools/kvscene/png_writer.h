// png_writer.h: writes one 640 x 480 indexed frame with its palette as a PNG file.
#pragma once
#include <cstdint>

// 1 on success, 0 when the file cannot be written.
int WriteIndexedPng(const char* path, const uint8_t* pixels, int width, int height,
                    const uint8_t palette[256][3]);
