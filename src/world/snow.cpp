// snow.cpp: the snow field's flakes, their fall, drift and respawn, and the engine's random source.
#include "world/snow.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Eight flakes at a time where the processor has AVX2, chosen at run time;
// only with compilers that can build one function for it (GCC, Clang).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_SNOW_AVX2 1
#include <immintrin.h>
#endif

#include "gfx/map.h"
#include "gfx/sprites.h"

// The frame's six updates unrolled where GCC knows the count (the group
// functions are specialised for it).
#if defined(__GNUC__) && !defined(__clang__)
#define KV_UNROLL_UPDATES _Pragma("GCC unroll 6")
#else
#define KV_UNROLL_UPDATES
#endif

// Constant-initialised so it already holds 1 when the first dynamic
// initialiser (the snow field's) draws from it.
uint32_t RandomState = 1;
int SnowGroupLimit = 8;

namespace {

constexpr int kSpreadX = 1600;
constexpr int kSpreadY = 3000;
constexpr int kStartAboveMap = 2520;
constexpr int kSpeedRange = 900;
constexpr int kSlowestSpeed = 300;
constexpr int kFlakeTypes = 7;
constexpr int kInitialGroundRange = 700;
constexpr int kInitialGroundTop = 300;
constexpr int kRespawnGroundRange = 800;
constexpr int kRespawnGroundTop = 200;
constexpr int kSnowBank = 1;
constexpr int kDrawMargin = 10;
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;

int RandomBelow(int n) { return static_cast<int>(NextRandom() % static_cast<uint32_t>(n)); }

// Shared by the start-up scatter and the respawn; only the ground range differs.
void ScatterFlake(SnowFlake& flake, int groundRange, int groundTop) {
  flake.progress = 0;
  flake.x = RandomBelow(kSpreadX);
  flake.y = RandomBelow(kSpreadY) - kStartAboveMap;
  flake.groundY = RandomBelow(groundRange) + groundTop;
  flake.speed = RandomBelow(kSpeedRange) + kSlowestSpeed;
  flake.driftCount = 0;
  flake.type = static_cast<uint8_t>(RandomBelow(kFlakeTypes));
}

}  // namespace

SnowFieldState::SnowFieldState() { InitSnowField(); }

uint32_t NextRandom() {
  RandomState = RandomState * 214013u + 2531011u;
  return (RandomState >> 16) & 0x7FFFu;
}

void InitSnowField() {
  for (SnowFlake& flake : SnowField.flakes) ScatterFlake(flake, kInitialGroundRange, kInitialGroundTop);
}

void RespawnFlake(SnowFlake& flake) { ScatterFlake(flake, kRespawnGroundRange, kRespawnGroundTop); }

void DrawFlake(const SnowFlake& flake) {
  // The scroll is clamped again (as CopyMapView does) so the sums below stay in range.
  const int sx = GameMap.scrollX < 0 ? 0 : (GameMap.scrollX > kMaxScrollX ? kMaxScrollX : GameMap.scrollX);
  const int sy = GameMap.scrollY < 0 ? 0 : (GameMap.scrollY > kMaxScrollY ? kMaxScrollY : GameMap.scrollY);
  // Strict on both sides: sy - 10 < y < sy + 480 and sx - 10 < x < sx + 640,
  // as one unsigned range test per axis (most flakes are far off the view);
  // unsigned subtraction, so a flake anywhere cannot overflow.
  const uint32_t row = static_cast<uint32_t>(flake.y) - static_cast<uint32_t>(sy - kDrawMargin + 1);
  const uint32_t column = static_cast<uint32_t>(flake.x) - static_cast<uint32_t>(sx - kDrawMargin + 1);
  const bool visible = (row < kViewHeight + kDrawMargin - 1) & (column < kViewWidth + kDrawMargin - 1);
  if (!visible || flake.type >= kFramesPerBank) return;
  DrawSpriteKeyZero(kSnowBank, flake.x - sx, flake.y - sy, flake.type);
}

void UpdateFlakesPlain(SnowFlake* flakes, int count, int updates) {
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < updates; ++i) UpdateFlake(flakes[k]);
  }
}

namespace {

// The index of the lowest set bit of a non-zero group mask.
inline int LowestBit(int bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctz(static_cast<unsigned>(bits));
#else
  int k = 0;
  while ((bits & 1) == 0) bits >>= 1, ++k;
  return k;
#endif
}

// The records of the lanes in `lanes`, kept aside while a group's stores
// run and put back afterwards, so those flakes are left as they were.
struct KeptFlakes {
  SnowFlake flake[8];
  void Keep(const SnowFlake* f, int lanes) {
    for (; lanes != 0; lanes &= lanes - 1) flake[LowestBit(lanes)] = f[LowestBit(lanes)];
  }
  void PutBack(SnowFlake* f, int lanes) const {
    for (; lanes != 0; lanes &= lanes - 1) f[LowestBit(lanes)] = flake[LowestBit(lanes)];
  }
};

#if defined(__SSE2__)

constexpr int kGroup = 4;

// The vector steps read and write the record in place: x, y, speed and
// progress as one 16-byte block, driftCount at 16, groundY at 20.
static_assert(offsetof(SnowFlake, x) == 0 && offsetof(SnowFlake, y) == 4 && offsetof(SnowFlake, speed) == 8 &&
                  offsetof(SnowFlake, progress) == 12 && offsetof(SnowFlake, driftCount) == 16 &&
                  offsetof(SnowFlake, groundY) == 20 && sizeof(SnowFlake) == 24,
              "the vector snow update expects this flake layout");

inline __m128i LoadFlakeWord(const SnowFlake& flake, size_t offset) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(&flake) + offset));
}

inline void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// DrawFlake's unsigned window test on four flakes' x and y: bit k for lane k.
inline int NearViewLanes(__m128i x, __m128i y, uint32_t left, uint32_t top) {
  // Unsigned a < b as signed (a ^ bias) < (b ^ bias).
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  const __m128i column = _mm_xor_si128(_mm_sub_epi32(x, _mm_set1_epi32(static_cast<int32_t>(left))), bias);
  const __m128i row = _mm_xor_si128(_mm_sub_epi32(y, _mm_set1_epi32(static_cast<int32_t>(top))), bias);
  const __m128i width = _mm_xor_si128(_mm_set1_epi32(kViewWidth + kDrawMargin - 1), bias);
  const __m128i height = _mm_xor_si128(_mm_set1_epi32(kViewHeight + kDrawMargin - 1), bias);
  const __m128i inside = _mm_and_si128(_mm_cmplt_epi32(column, width), _mm_cmplt_epi32(row, height));
  return _mm_movemask_ps(_mm_castsi128_ps(inside));
}

// UpdateFlake on four flakes side by side, `updates` times. Every lane keeps
// progress in 0..1000 and speed in 0..1999, so after the add progress is
// below 3000 and the advance is (progress > 1000) + (progress > 1999), as
// two compare masks (-1 each). y never falls back, so a flake lands in these
// updates exactly when it ends at or past its ground after advancing, and it
// drifts on every advance when it starts below row -10, on none when it
// ends at or above it; drift counts add up, a whole four moving x one pixel.
// A flake that would land, crosses row -10 or starts outside those ranges
// is left as it was and its bit set in `redo` (bit k for f[k]), for
// UpdateFlake. Returns a bit per other flake that is set when DrawFlake's
// window test, with the view's top-left draw corner at (left, top) =
// (scrollX - 9, scrollY - 9), passes.
int UpdateGroupVector(SnowFlake* f, int updates, uint32_t left, uint32_t top, int& redo) {
  // Four records' first 16 bytes, turned into one register per field.
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[0]));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[1]));
  __m128i speed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[2]));
  __m128i progress = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[3]));
  Transpose(x, y, speed, progress);
  const __m128i w01 = _mm_unpacklo_epi32(LoadFlakeWord(f[0], 16), LoadFlakeWord(f[1], 16));
  const __m128i w23 = _mm_unpacklo_epi32(LoadFlakeWord(f[2], 16), LoadFlakeWord(f[3], 16));
  const __m128i ground = _mm_unpackhi_epi64(w01, w23);
  __m128i drift = _mm_and_si128(_mm_unpacklo_epi64(w01, w23), _mm_set1_epi32(0xFF));

  const __m128i zero = _mm_setzero_si128();
  const __m128i thousand = _mm_set1_epi32(1000);
  const __m128i below2000 = _mm_set1_epi32(1999);
  __m128i refused = _mm_or_si128(_mm_cmplt_epi32(progress, zero), _mm_cmpgt_epi32(progress, thousand));
  refused = _mm_or_si128(refused, _mm_or_si128(_mm_cmplt_epi32(speed, zero), _mm_cmpgt_epi32(speed, below2000)));

  const __m128i minusThousand = _mm_set1_epi32(-1000);
  const __m128i startY = y;
  __m128i advances = zero;  // advancing updates, counted up
  KV_UNROLL_UPDATES
  for (int i = 0; i < updates; ++i) {
    progress = _mm_add_epi32(progress, speed);
    const __m128i one = _mm_cmpgt_epi32(progress, thousand);
    const __m128i two = _mm_cmpgt_epi32(progress, below2000);
    progress = _mm_add_epi32(progress, _mm_add_epi32(_mm_and_si128(one, minusThousand), _mm_and_si128(two, minusThousand)));
    y = _mm_sub_epi32(y, _mm_add_epi32(one, two));
    advances = _mm_sub_epi32(advances, one);
  }
  const __m128i driftRow = _mm_set1_epi32(-10);
  const __m128i drifting = _mm_cmpgt_epi32(startY, driftRow);
  const __m128i moved = _mm_cmpgt_epi32(y, startY);
  const __m128i landed = _mm_andnot_si128(_mm_cmpgt_epi32(ground, y), moved);
  const __m128i crossed = _mm_andnot_si128(drifting, _mm_cmpgt_epi32(y, driftRow));
  refused = _mm_or_si128(refused, _mm_or_si128(landed, crossed));
  redo = _mm_movemask_ps(_mm_castsi128_ps(refused));
  KeptFlakes kept;
  kept.Keep(f, redo);
  drift = _mm_add_epi32(drift, _mm_and_si128(advances, drifting));
  x = _mm_sub_epi32(x, _mm_srli_epi32(drift, 2));
  drift = _mm_and_si128(drift, _mm_set1_epi32(3));
  const int near = NearViewLanes(x, y, left, top);

  Transpose(x, y, speed, progress);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[0]), x);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[1]), y);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[2]), speed);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[3]), progress);
  alignas(16) int32_t counts[kGroup];
  _mm_store_si128(reinterpret_cast<__m128i*>(counts), drift);
  for (int k = 0; k < kGroup; ++k) f[k].driftCount = static_cast<uint8_t>(counts[k]);
  kept.PutBack(f, redo);
  return near & ~redo;
}

#endif  // __SSE2__

#if defined(KV_SNOW_AVX2)

#define KV_AVX2 __attribute__((target("avx2")))

// The first 16 bytes of flakes k (low half) and k + 4 (high half).
KV_AVX2 inline __m256i LoadPair(const SnowFlake* f, int k) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[k]));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[k + 4]));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

KV_AVX2 inline void StorePair(SnowFlake* f, int k, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[k]), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&f[k + 4]), _mm256_extracti128_si256(v, 1));
}

// The four-flake transpose in each 128-bit half (the unpacks stay in their half).
KV_AVX2 inline void TransposeHalves(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
  const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(ab0, cd0);
  b = _mm256_unpackhi_epi64(ab0, cd0);
  c = _mm256_unpacklo_epi64(ab1, cd1);
  d = _mm256_unpackhi_epi64(ab1, cd1);
}

// driftCount words (low 64 bits of the result) and groundY of four flakes.
inline void LoadWords(const SnowFlake* f, __m128i& words, __m128i& ground) {
  const __m128i w01 = _mm_unpacklo_epi32(LoadFlakeWord(f[0], 16), LoadFlakeWord(f[1], 16));
  const __m128i w23 = _mm_unpacklo_epi32(LoadFlakeWord(f[2], 16), LoadFlakeWord(f[3], 16));
  words = _mm_unpacklo_epi64(w01, w23);
  ground = _mm_unpackhi_epi64(w01, w23);
}

// UpdateGroupVector on eight flakes: lane k is flake k. The same steps and
// the same refusals; bit k of the result and of redo for flake k.
KV_AVX2 int UpdateGroupWide(SnowFlake* f, int updates, uint32_t left, uint32_t top, int& redo) {
  __m256i x = LoadPair(f, 0), y = LoadPair(f, 1), speed = LoadPair(f, 2), progress = LoadPair(f, 3);
  TransposeHalves(x, y, speed, progress);
  __m128i wordsLo, groundLo, wordsHi, groundHi;
  LoadWords(f, wordsLo, groundLo);
  LoadWords(f + 4, wordsHi, groundHi);
  const __m256i ground = _mm256_inserti128_si256(_mm256_castsi128_si256(groundLo), groundHi, 1);
  __m256i drift = _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(wordsLo), wordsHi, 1),
                                   _mm256_set1_epi32(0xFF));

  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i thousand = _mm256_set1_epi32(1000);
  const __m256i below2000 = _mm256_set1_epi32(1999);
  __m256i refused = _mm256_or_si256(_mm256_cmpgt_epi32(progress, thousand), _mm256_cmpgt_epi32(speed, below2000));
  refused = _mm256_or_si256(refused, _mm256_or_si256(_mm256_cmpgt_epi32(minusOne, progress),
                                                     _mm256_cmpgt_epi32(minusOne, speed)));

  const __m256i minusThousand = _mm256_set1_epi32(-1000);
  const __m256i startY = y;
  __m256i advances = _mm256_setzero_si256();
  KV_UNROLL_UPDATES
  for (int i = 0; i < updates; ++i) {
    progress = _mm256_add_epi32(progress, speed);
    const __m256i one = _mm256_cmpgt_epi32(progress, thousand);
    const __m256i two = _mm256_cmpgt_epi32(progress, below2000);
    progress = _mm256_add_epi32(
        progress, _mm256_add_epi32(_mm256_and_si256(one, minusThousand), _mm256_and_si256(two, minusThousand)));
    y = _mm256_sub_epi32(y, _mm256_add_epi32(one, two));
    advances = _mm256_sub_epi32(advances, one);
  }
  const __m256i driftRow = _mm256_set1_epi32(-10);
  const __m256i drifting = _mm256_cmpgt_epi32(startY, driftRow);
  const __m256i moved = _mm256_cmpgt_epi32(y, startY);
  const __m256i landed = _mm256_andnot_si256(_mm256_cmpgt_epi32(ground, y), moved);
  const __m256i crossed = _mm256_andnot_si256(drifting, _mm256_cmpgt_epi32(y, driftRow));
  refused = _mm256_or_si256(refused, _mm256_or_si256(landed, crossed));
  redo = _mm256_movemask_ps(_mm256_castsi256_ps(refused));
  KeptFlakes kept;
  kept.Keep(f, redo);
  drift = _mm256_add_epi32(drift, _mm256_and_si256(advances, drifting));
  x = _mm256_sub_epi32(x, _mm256_srli_epi32(drift, 2));
  drift = _mm256_and_si256(drift, _mm256_set1_epi32(3));

  // DrawFlake's unsigned window test, as in NearViewLanes.
  const __m256i bias = _mm256_set1_epi32(INT32_MIN);
  const __m256i column = _mm256_xor_si256(_mm256_sub_epi32(x, _mm256_set1_epi32(static_cast<int32_t>(left))), bias);
  const __m256i row = _mm256_xor_si256(_mm256_sub_epi32(y, _mm256_set1_epi32(static_cast<int32_t>(top))), bias);
  const __m256i width = _mm256_xor_si256(_mm256_set1_epi32(kViewWidth + kDrawMargin - 1), bias);
  const __m256i height = _mm256_xor_si256(_mm256_set1_epi32(kViewHeight + kDrawMargin - 1), bias);
  const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(width, column), _mm256_cmpgt_epi32(height, row));
  const int near = _mm256_movemask_ps(_mm256_castsi256_ps(inside));

  TransposeHalves(x, y, speed, progress);
  StorePair(f, 0, x);
  StorePair(f, 1, y);
  StorePair(f, 2, speed);
  StorePair(f, 3, progress);
  alignas(32) int32_t counts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), drift);
  for (int k = 0; k < 8; ++k) f[k].driftCount = static_cast<uint8_t>(counts[k]);
  kept.PutBack(f, redo);
  return near & ~redo;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif  // KV_SNOW_AVX2

// The widest group this processor and SnowGroupLimit allow: 8, 4 or 1.
int GroupWidth() {
#if defined(KV_SNOW_AVX2)
  if (SnowGroupLimit >= 8 && HasAvx2()) return 8;
#endif
#if defined(__SSE2__)
  if (SnowGroupLimit >= 4) return 4;
#endif
  return 1;
}

// One group of `width` flakes (8 or 4) in vector code: the near-view bit
// per flake, and in redo the flakes left untouched for UpdateFlake.
int UpdateGroup(SnowFlake* f, int width, int updates, uint32_t left, uint32_t top, int& redo) {
  (void)width;  // only the AVX2 build has two widths
#if defined(KV_SNOW_AVX2)
  if (width == 8) return UpdateGroupWide(f, updates, left, top, redo);
#endif
#if defined(__SSE2__)
  return UpdateGroupVector(f, updates, left, top, redo);
#else
  (void)f, (void)updates, (void)left, (void)top;
  redo = (1 << width) - 1;
  return 0;
#endif
}

// Updates flakes [0, count) in index order, group by group, then calls
// draw(index, near) for the flakes of the group that may be near the view
// before the next group (those left out are surely off the view). The
// flakes a group's vector code refuses and the last flakes go one at a time
// with UpdateFlake.
template <typename Draw>
void UpdateInGroups(SnowFlake* flakes, int count, int updates, uint32_t left, uint32_t top, Draw draw) {
  const int width = GroupWidth();
  int k = 0;
  if (width > 1) {
    for (; k + width <= count; k += width) {
      int redo = 0;
      int near = UpdateGroup(flakes + k, width, updates, left, top, redo);
      // The flakes the vector code left, one at a time in index order: only
      // they can land, so the random numbers are drawn in the same order.
      for (int lanes = redo; lanes != 0; lanes &= lanes - 1) UpdateFlakesPlain(flakes + k + LowestBit(lanes), 1, updates);
      near |= redo;
      // Only the flakes near the view, lowest index first (most groups have none).
      for (; near != 0; near &= near - 1) draw(k + LowestBit(near), true);
    }
  }
  for (; k < count; ++k) {
    UpdateFlakesPlain(flakes + k, 1, updates);
    draw(k, true);
  }
}

}  // namespace

void UpdateFlakes(SnowFlake* flakes, int count, int updates) {
  UpdateInGroups(flakes, count, updates, 0, 0, [](int, bool) {});
}

// Group by group: updates first, then the group's draws in index order (a
// flake's draw depends on nothing but itself, so this is the same picture
// as updating and drawing one flake at a time). The vector path tells which
// flakes are near the view, so the others skip DrawFlake altogether.
void SpreadSnow() {
  SnowFlake* flakes = SnowField.flakes;
  const uint32_t left = static_cast<uint32_t>(GameMap.scrollX) - (kDrawMargin - 1);
  const uint32_t top = static_cast<uint32_t>(GameMap.scrollY) - (kDrawMargin - 1);
  UpdateInGroups(flakes, kFlakeCount, kFlakeUpdatesPerFrame, left, top, [flakes](int k, bool near) {
    if (near) DrawFlake(flakes[k]);
  });
}
