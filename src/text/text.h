// text.h: the two bitmap fonts and formatted single-line text drawing.
#pragma once
#include <cstdint>

enum TextFlags {
  TextGradient = 0x01,
  TextUnderline = 0x02,
  TextBold = 0x04,
  TextShadow = 0x08,
  TextOutline = 0x10,
};

constexpr uint32_t kEnglishFontSize = 2048;
constexpr uint32_t kHangulFontSize = 11520;

extern uint8_t EnglishFont[kEnglishFontSize];
extern uint8_t HangulFont[kHangulFontSize];  // initials, medials, finals back to back
extern uint8_t GlyphBuffer[32];

// Both refuse a member shorter than the font and leave the font as it was.
void LoadHangulFont(const uint8_t* data, uint32_t size);
void LoadEnglishFont(const uint8_t* data, uint32_t size);
void ComposeHangulGlyph(uint8_t b0, uint8_t b1);
void DrawText(int x, int y, int flags, int colour, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;
// FillRect(x, y, x + 8 x length, y + 16, paper) and then DrawText(x, y, 0,
// ink, "%s", text), the same pixels; a box and text wholly on the screen
// (the profiler list's lines) are written in one pass.
void DrawBoxedText(int x, int y, int ink, int paper, const char* text);
