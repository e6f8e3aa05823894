// sprites.cpp: ".sm" sprite bank loading and colour-keyed drawing into the back buffer.
#include "gfx/sprites.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/display.h"
#include "gfx/avx2.h"
#include "gfx/loader_problem.h"

SpriteBank SpriteBankTable[kSpriteBankCount];

static const uint8_t kSpriteMagic[28] = {'T', 'o', 'l', 'v', 'a', 'm', 'i', 'r', 'e', 'n',
                                         ' ', 'A', 'N', 'I', ' ', 'F', 'I', 'L', 'E', ' ',
                                         'V', 'E', 'R', ' ', '2', '.', '0', 0};
constexpr uint32_t kSpriteHeaderSize = 32;
constexpr uint32_t kFrameHeaderSize = 8;

static int32_t ReadInt32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void ResetSpriteBanks() {
  for (SpriteBank& bank : SpriteBankTable) {
    for (uint8_t*& p : bank.pixels) p = nullptr;
  }
}

// Why frame k (sizes w x h, `left` pixel bytes after its header) cannot be
// taken, or nullptr when it can.
static const char* FrameFault(int32_t w, int32_t h, uint32_t left) {
  if (w < 0 || h < 0) return "a negative size";
  if (w > kMaxFrameSide || h > kMaxFrameSide) return "a side over the 4096-pixel limit";
  if ((w == 0) != (h == 0)) return "no area but a non-zero side";
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > left) return "pixels past the member's end";
  return nullptr;
}

// Appends the whole frames that fit both the member and the bank; the first
// frame that cannot be drawn safely (FrameFault) or runs past the member
// ends the load, with the frames before it kept.
int LoadSpriteBank(int bank, const uint8_t* data, uint32_t size) {
  ClearLoaderProblem();
  if (data == nullptr || size < sizeof kSpriteMagic || std::memcmp(data, kSpriteMagic, sizeof kSpriteMagic) != 0) {
    NoteLoaderProblem("not a sprite bank (no \"Tolvamiren ANI FILE VER 2.0\" marker)");
    return 0;
  }
  if (bank < 0 || bank >= kSpriteBankCount) return 1;
  if (size < kSpriteHeaderSize) {
    NoteLoaderProblem("frame count cut off (%u bytes)", size);
    return 1;
  }
  SpriteBank& b = SpriteBankTable[bank];
  int32_t n = ReadInt32(data + 28);
  uint32_t offset = kSpriteHeaderSize;
  for (int32_t k = 0; k < n; ++k) {
    if (b.count < 0 || b.count >= kFramesPerBank) {
      NoteLoaderProblem("frames from %d of %d dropped: the bank holds at most %d", k, n, kFramesPerBank);
      break;
    }
    if (size - offset < kFrameHeaderSize) {
      NoteLoaderProblem("announces %d frames but holds %d", n, k);
      break;
    }
    int32_t w = ReadInt32(data + offset);
    int32_t h = ReadInt32(data + offset + 4);
    uint32_t left = size - offset - kFrameHeaderSize;
    if (const char* fault = FrameFault(w, h, left)) {
      NoteLoaderProblem("frame %d (%d x %d) has %s; it and the frames after it dropped", k, w, h, fault);
      break;
    }
    uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    uint8_t* pixels = nullptr;
    if (bytes > 0) {
      pixels = static_cast<uint8_t*>(std::malloc(bytes));
      if (pixels == nullptr) {
        NoteLoaderProblem("no memory for frame %d", k);
        break;
      }
      std::memcpy(pixels, data + offset + kFrameHeaderSize, bytes);
    }
    int i = b.count;
    b.width[i] = w;
    b.height[i] = h;
    b.pixels[i] = pixels;
    b.count = i + 1;
    offset += kFrameHeaderSize + bytes;
  }
  return 1;
}

void FreeSpriteBanks() {
  for (SpriteBank& bank : SpriteBankTable) {
    for (uint8_t*& p : bank.pixels) {
      std::free(p);
      p = nullptr;
    }
  }
}

constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// 0xFF in every byte of v that is not the key, 0x00 where it is the key.
static inline uint64_t OpaqueBytes(uint64_t v, uint64_t keys) {
  uint64_t x = v ^ keys;
  uint64_t nonZero = (((x & kLowSeven) + kLowSeven) | x) & kHighBits;
  return (nonZero >> 7) * 0xFF;
}

// Eight pixels of a row: a group of key pixels is skipped, an opaque group
// stored as one block, a mixed group merged.
static inline void BlitEight(uint8_t* dst, const uint8_t* src, uint64_t keys) {
  uint64_t s;
  std::memcpy(&s, src, 8);
  uint64_t opaque = OpaqueBytes(s, keys);
  if (opaque == 0) return;
  if (opaque != ~0ull) {
    uint64_t d;
    std::memcpy(&d, dst, 8);
    s = (d & ~opaque) | (s & opaque);
  }
  std::memcpy(dst, &s, 8);
}

#if defined(__SSE2__)
// Sixteen pixels merged without branches (sprite edges make the all-key /
// all-opaque tests unpredictable).
static inline void BlitSixteen(uint8_t* dst, const uint8_t* src, __m128i keys16) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i keyed = _mm_cmpeq_epi8(s, keys16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
}
#endif

// Copies one clipped row sixteen (SSE2) or eight pixels at a time. A row of
// at least one group ends with the group that finishes at its last pixel,
// overlapping the one before: drawing a pixel twice from the same source
// leaves what drawing it once left. Shorter rows go pixel by pixel.
static inline void BlitRow(uint8_t* dst, const uint8_t* src, int count, uint8_t key) {
  int c = 0;
#if defined(__SSE2__)
  if (count >= 16) {
    const __m128i keys16 = _mm_set1_epi8(static_cast<char>(key));
    for (; c + 16 <= count; c += 16) BlitSixteen(dst + c, src + c, keys16);
    if (c < count) BlitSixteen(dst + count - 16, src + count - 16, keys16);
    return;
  }
#endif
  if (count >= 8) {
    const uint64_t keys = 0x0101010101010101ull * key;
    for (; c + 8 <= count; c += 8) BlitEight(dst + c, src + c, keys);
    if (c < count) BlitEight(dst + count - 8, src + count - 8, keys);
    return;
  }
  for (; c < count; ++c) {
    uint8_t v = src[c];
    dst[c] = v == key ? dst[c] : v;
  }
}

#if defined(KV_GFX_AVX2)
// Rows of at least 32 visible pixels, 32 at a time, ending with an
// overlapping group as BlitRow does.
KV_GFX_AVX2_FUNCTION static void BlitRowsWide(uint8_t* dst, const uint8_t* src, int count, int64_t rows, int width,
                                              uint8_t key) {
  const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
  for (int64_t row = 0; row < rows; ++row, src += width, dst += kScreenWidth) {
    for (int c = 0; c < count; c += 32) {
      const int at = c + 32 <= count ? c : count - 32;
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + at));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi8(s, keys)));
    }
  }
}
#endif

void BlitKeyed(int x, int y, int width, int height, const uint8_t* pixels, uint8_t key) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Worked in 64 bits so frames far off screen cannot overflow the sums.
  int64_t x0 = x, y0 = y;
  int64_t left = x0 < 0 ? -x0 : 0;
  int64_t right = x0 + width > kScreenWidth ? kScreenWidth - x0 : width;
  int64_t top = y0 < 0 ? -y0 : 0;
  int64_t bottom = y0 + height > kScreenHeight ? kScreenHeight - y0 : height;
  if (left >= right || top >= bottom) return;
  int visible = static_cast<int>(right - left);
  const uint8_t* src = pixels + top * width + left;
  uint8_t* dst = BackBuffer + (y0 + top) * kScreenWidth + (x0 + left);
#if defined(KV_GFX_AVX2)
  if (visible >= 32 && UseAvx2()) return BlitRowsWide(dst, src, visible, bottom - top, width, key);
#endif
  for (int64_t row = top; row < bottom; ++row) {
    BlitRow(dst, src, visible, key);
    src += width;
    dst += kScreenWidth;
  }
}

static void DrawFrame(int bank, int x, int y, int frame, uint8_t key) {
  if (bank < 0 || bank >= kSpriteBankCount || frame < 0 || frame >= kFramesPerBank) return;
  const SpriteBank& b = SpriteBankTable[bank];
  BlitKeyed(x, y, b.width[frame], b.height[frame], b.pixels[frame], key);
}

void DrawSprite(int bank, int x, int y, int frame) { DrawFrame(bank, x, y, frame, 255); }

void DrawSpriteKeyZero(int bank, int x, int y, int frame) { DrawFrame(bank, x, y, frame, 0); }
