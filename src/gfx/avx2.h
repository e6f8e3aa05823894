// avx2.h: whether the drawing loops that have an AVX2 variant may run it on this processor.
#pragma once

// Only where the compiler can build single functions for AVX2 (GCC, Clang
// on x86-64); elsewhere the SSE2 or plain loops run.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_GFX_AVX2 1
#include <immintrin.h>
#define KV_GFX_AVX2_FUNCTION __attribute__((target("avx2")))
#endif

// True by default; tests clear it to run the other loops on an AVX2 machine.
extern bool GfxAvx2Allowed;

inline bool UseAvx2() {
#if defined(KV_GFX_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && GfxAvx2Allowed;
#else
  return false;
#endif
}
