// hangul.cpp: composes a 16 x 16 Johab Hangul syllable glyph from the jamo sets of the Hangul font.
#include <cstring>

#include "text/text.h"

// Byte offsets into HangulFont: initial shapes start at 0, medial shapes at 5120, final shapes at
// 7936; each set holds a fixed count of 32-byte glyphs.
constexpr int kInitialGroup = 0;
constexpr int kMedialGroup = 5120;
constexpr int kFinalGroup = 7936;
constexpr int kInitialsPerSet = 20;
constexpr int kMedialsPerSet = 22;
constexpr int kFinalsPerSet = 28;
constexpr int kHangulGlyphBytes = 32;

// Johab field (5 bits) to jamo index; 0 means "no jamo".
static const uint8_t JohabInitialIndex[32] = {0,  0,  1,  2,  3,  4,  5,  6, 7, 8, 9,
                                              10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,
                                              0,  0,  0,  0,  0,  0,  0,  0, 0, 0};
static const uint8_t JohabMedialIndex[32] = {0, 0,  0,  1,  2,  3,  4,  5,  0,  0,  6,
                                             7, 8,  9,  10, 11, 0,  0,  12, 13, 14, 15,
                                             16, 17, 0, 0,  18, 19, 20, 21, 0,  0};
static const uint8_t JohabFinalIndex[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 0,  17, 18, 19,
                                            20, 21, 22, 23, 24, 25, 26, 27, 0,  0};

// Shape sets chosen by the neighbouring jamo.
static const uint8_t InitialSetNoFinal[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3,
                                              3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
// Indexed by the medial index m (0 to 21) to choose the initial's shape set, the table used
// depending on whether a final is present.
static const uint8_t InitialSetWithFinal[22] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7,
                                                7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};
// Indexed by the initial index i (0 to 19) to choose the medial's shape set.
static const uint8_t MedialSetNoFinal[20] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
static const uint8_t MedialSetWithFinal[20] = {0, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                               3, 3, 3, 3, 3, 3, 2, 3, 3, 3};
static const uint8_t FinalSetByMedial[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0,
                                             2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};

// ORs one 32-byte jamo glyph into GlyphBuffer, so overlapping jamo strokes combine.
static void OrGlyph(int offset) {
  const uint8_t* src = HangulFont + offset;
  for (int k = 0; k < kHangulGlyphBytes; ++k) GlyphBuffer[k] |= src[k];
}

// Splits the two bytes into three 5-bit fields and overlays up to three jamo glyphs. Example
// 0x88,0x61: fields 2,3,1 give i=1, m=1, f=0, so the initial comes from offset 32 and the medial
// from offset 5152.
void ComposeHangulGlyph(uint8_t b0, uint8_t b1) {
  unsigned code = static_cast<unsigned>(b0) << 8 | b1;
  int i = JohabInitialIndex[(code >> 10) & 31];
  int m = JohabMedialIndex[(code >> 5) & 31];
  int f = JohabFinalIndex[code & 31];
  int initialSet = f == 0 ? InitialSetNoFinal[m] : InitialSetWithFinal[m];
  int medialSet = f == 0 ? MedialSetNoFinal[i] : MedialSetWithFinal[i];
  int finalSet = FinalSetByMedial[m];
  // Cleared first because OrGlyph only adds bits, and any missing jamo adds nothing.
  std::memset(GlyphBuffer, 0, kHangulGlyphBytes);
  if (i != 0) OrGlyph(kInitialGroup + (initialSet * kInitialsPerSet + i) * kHangulGlyphBytes);
  if (m != 0) OrGlyph(kMedialGroup + (medialSet * kMedialsPerSet + m) * kHangulGlyphBytes);
  if (f != 0) OrGlyph(kFinalGroup + (finalSet * kFinalsPerSet + f) * kHangulGlyphBytes);
}
