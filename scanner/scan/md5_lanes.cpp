#include "scan/md5_lanes.h"

#include <algorithm>
#include <cstring>

#include "scan/md5.h"

#if defined(__i386__) || defined(__x86_64__)
#define TARNEX_MD5_X86 1
// The intrinsics headers define every function for its own instruction set; nothing here is
// compiled for more than the build's baseline except the functions marked with a target below.
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tarnex {
namespace {

constexpr int kMaxLanes = 16;
constexpr size_t kNone = static_cast<size_t>(-1);

// The chaining values of every lane: word j of lane i at w[j][i], so that one vector load takes
// word j of 4 or 8 lanes. The kernels load and store it unaligned all the same: the compiler for
// 64-bit Windows does not realign the stack beyond 16 bytes.
struct alignas(32) LaneState {
  uint32_t w[4][kMaxLanes];
};

// Digests `blocks` 64-byte blocks of every lane: lane i reads from p[i] onwards.
using Kernel = void (*)(LaneState& state, const uint8_t* const* p, size_t blocks);

void StoreLe32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

#if TARNEX_MD5_X86

// The 64 steps of a block over x[0..15], the message words of every lane, as four step macros
// F, G, H, I (a, b, c, d, word, constant, shift) that each unit defines for its own registers.
#define MD5_LANES_BLOCK(F, G, H, I)            \
  F(a, b, c, d, 0, 0xd76aa478u, 7);            \
  F(d, a, b, c, 1, 0xe8c7b756u, 12);           \
  F(c, d, a, b, 2, 0x242070dbu, 17);           \
  F(b, c, d, a, 3, 0xc1bdceeeu, 22);           \
  F(a, b, c, d, 4, 0xf57c0fafu, 7);            \
  F(d, a, b, c, 5, 0x4787c62au, 12);           \
  F(c, d, a, b, 6, 0xa8304613u, 17);           \
  F(b, c, d, a, 7, 0xfd469501u, 22);           \
  F(a, b, c, d, 8, 0x698098d8u, 7);            \
  F(d, a, b, c, 9, 0x8b44f7afu, 12);           \
  F(c, d, a, b, 10, 0xffff5bb1u, 17);          \
  F(b, c, d, a, 11, 0x895cd7beu, 22);          \
  F(a, b, c, d, 12, 0x6b901122u, 7);           \
  F(d, a, b, c, 13, 0xfd987193u, 12);          \
  F(c, d, a, b, 14, 0xa679438eu, 17);          \
  F(b, c, d, a, 15, 0x49b40821u, 22);          \
  G(a, b, c, d, 1, 0xf61e2562u, 5);            \
  G(d, a, b, c, 6, 0xc040b340u, 9);            \
  G(c, d, a, b, 11, 0x265e5a51u, 14);          \
  G(b, c, d, a, 0, 0xe9b6c7aau, 20);           \
  G(a, b, c, d, 5, 0xd62f105du, 5);            \
  G(d, a, b, c, 10, 0x02441453u, 9);           \
  G(c, d, a, b, 15, 0xd8a1e681u, 14);          \
  G(b, c, d, a, 4, 0xe7d3fbc8u, 20);           \
  G(a, b, c, d, 9, 0x21e1cde6u, 5);            \
  G(d, a, b, c, 14, 0xc33707d6u, 9);           \
  G(c, d, a, b, 3, 0xf4d50d87u, 14);           \
  G(b, c, d, a, 8, 0x455a14edu, 20);           \
  G(a, b, c, d, 13, 0xa9e3e905u, 5);           \
  G(d, a, b, c, 2, 0xfcefa3f8u, 9);            \
  G(c, d, a, b, 7, 0x676f02d9u, 14);           \
  G(b, c, d, a, 12, 0x8d2a4c8au, 20);          \
  H(a, b, c, d, 5, 0xfffa3942u, 4);            \
  H(d, a, b, c, 8, 0x8771f681u, 11);           \
  H(c, d, a, b, 11, 0x6d9d6122u, 16);          \
  H(b, c, d, a, 14, 0xfde5380cu, 23);          \
  H(a, b, c, d, 1, 0xa4beea44u, 4);            \
  H(d, a, b, c, 4, 0x4bdecfa9u, 11);           \
  H(c, d, a, b, 7, 0xf6bb4b60u, 16);           \
  H(b, c, d, a, 10, 0xbebfbc70u, 23);          \
  H(a, b, c, d, 13, 0x289b7ec6u, 4);           \
  H(d, a, b, c, 0, 0xeaa127fau, 11);           \
  H(c, d, a, b, 3, 0xd4ef3085u, 16);           \
  H(b, c, d, a, 6, 0x04881d05u, 23);           \
  H(a, b, c, d, 9, 0xd9d4d039u, 4);            \
  H(d, a, b, c, 12, 0xe6db99e5u, 11);          \
  H(c, d, a, b, 15, 0x1fa27cf8u, 16);          \
  H(b, c, d, a, 2, 0xc4ac5665u, 23);           \
  I(a, b, c, d, 0, 0xf4292244u, 6);            \
  I(d, a, b, c, 7, 0x432aff97u, 10);           \
  I(c, d, a, b, 14, 0xab9423a7u, 15);          \
  I(b, c, d, a, 5, 0xfc93a039u, 21);           \
  I(a, b, c, d, 12, 0x655b59c3u, 6);           \
  I(d, a, b, c, 3, 0x8f0ccc92u, 10);           \
  I(c, d, a, b, 10, 0xffeff47du, 15);          \
  I(b, c, d, a, 1, 0x85845dd1u, 21);           \
  I(a, b, c, d, 8, 0x6fa87e4fu, 6);            \
  I(d, a, b, c, 15, 0xfe2ce6e0u, 10);          \
  I(c, d, a, b, 6, 0xa3014314u, 15);           \
  I(b, c, d, a, 13, 0x4e0811a1u, 21);          \
  I(a, b, c, d, 4, 0xf7537e82u, 6);            \
  I(d, a, b, c, 11, 0xbd3af235u, 10);          \
  I(c, d, a, b, 2, 0x2ad7d2bbu, 15);           \
  I(b, c, d, a, 9, 0xeb86d391u, 21)

// A 32-bit program may be entered from the system with the stack aligned to 4 bytes only; the
// vector functions keep 16- and 32-byte values on it, so they align it themselves.
#if defined(__i386__)
#define MD5_LANES_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define MD5_LANES_ALIGN_STACK
#endif

// MD5's steps form one chain, each step waiting for the one before; where there are registers
// enough (x86-64 has 16 vector registers) a kernel runs independent groups of lanes side by side,
// so that one group's steps fill the other's waits: three groups of SSE2 registers, two of AVX2
// (whose steps already keep more of the processor busy). 32-bit x86 has 8 registers: one group.
#define MD5_LANES_EACH1(STEP, a, b, c, d, k, t, s) STEP(a##0, b##0, c##0, d##0, x0[k], t, s)
#define MD5_LANES_EACH2(STEP, a, b, c, d, k, t, s) \
  MD5_LANES_EACH1(STEP, a, b, c, d, k, t, s);      \
  STEP(a##1, b##1, c##1, d##1, x1[k], t, s)
#define MD5_LANES_EACH3(STEP, a, b, c, d, k, t, s) \
  MD5_LANES_EACH2(STEP, a, b, c, d, k, t, s);      \
  STEP(a##2, b##2, c##2, d##2, x2[k], t, s)
#if defined(__x86_64__)
#define MD5_SSE2_CHAINS 3
#define MD5_SSE2_EACH MD5_LANES_EACH3
#define MD5_AVX2_CHAINS 2
#define MD5_AVX2_EACH MD5_LANES_EACH2
#else
#define MD5_SSE2_CHAINS 1
#define MD5_SSE2_EACH MD5_LANES_EACH1
#define MD5_AVX2_CHAINS 1
#define MD5_AVX2_EACH MD5_LANES_EACH1
#endif
// AVX-512's steps are short enough that one group of 16 lanes keeps the processor busy.
#define MD5_AVX512_EACH MD5_LANES_EACH1

// ---- SSE2: 4 lanes a register ----------------------------------------------------------------

#define V4_ADD(x, y) _mm_add_epi32(x, y)
#define V4_ROTL(v, s) _mm_or_si128(_mm_slli_epi32(v, s), _mm_srli_epi32(v, 32 - (s)))
#define V4_K(t) _mm_set1_epi32(static_cast<int>(t))
#define V4_STEP_F(a, b, c, d, xk, t, s)                                         \
  a = V4_ADD(a, V4_ADD(xk, V4_K(t)));                                          \
  a = V4_ADD(a, _mm_xor_si128(_mm_and_si128(_mm_xor_si128(c, d), b), d));       \
  a = V4_ADD(V4_ROTL(a, s), b)
#define V4_STEP_G(a, b, c, d, xk, t, s)                                         \
  a = V4_ADD(a, V4_ADD(xk, V4_K(t)));                                          \
  a = V4_ADD(a, _mm_andnot_si128(d, c));                                        \
  a = V4_ADD(a, _mm_and_si128(b, d));                                           \
  a = V4_ADD(V4_ROTL(a, s), b)
#define V4_STEP_H(a, b, c, d, xk, t, s)                                         \
  a = V4_ADD(a, V4_ADD(xk, V4_K(t)));                                          \
  a = V4_ADD(a, _mm_xor_si128(_mm_xor_si128(c, d), b));                         \
  a = V4_ADD(V4_ROTL(a, s), b)
#define V4_STEP_I(a, b, c, d, xk, t, s)                                         \
  a = V4_ADD(a, V4_ADD(xk, V4_K(t)));                                          \
  a = V4_ADD(a, _mm_xor_si128(_mm_or_si128(b, _mm_xor_si128(d, ones)), c));     \
  a = V4_ADD(V4_ROTL(a, s), b)
#define V4_F(a, b, c, d, k, t, s) MD5_SSE2_EACH(V4_STEP_F, a, b, c, d, k, t, s)
#define V4_G(a, b, c, d, k, t, s) MD5_SSE2_EACH(V4_STEP_G, a, b, c, d, k, t, s)
#define V4_H(a, b, c, d, k, t, s) MD5_SSE2_EACH(V4_STEP_H, a, b, c, d, k, t, s)
#define V4_I(a, b, c, d, k, t, s) MD5_SSE2_EACH(V4_STEP_I, a, b, c, d, k, t, s)

// The 16 words of the next block of lanes p[0..3], one word of every lane per register.
__attribute__((target("sse2"), always_inline)) inline void Load4(const uint8_t* const* p,
                                                                 __m128i* x) {
  for (int j = 0; j < 4; ++j) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + 16 * j));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + 16 * j));
    const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + 16 * j));
    const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + 16 * j));
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
    x[4 * j + 0] = _mm_unpacklo_epi64(t0, t1);
    x[4 * j + 1] = _mm_unpackhi_epi64(t0, t1);
    x[4 * j + 2] = _mm_unpacklo_epi64(t2, t3);
    x[4 * j + 3] = _mm_unpackhi_epi64(t2, t3);
  }
}

__attribute__((target("sse2"))) MD5_LANES_ALIGN_STACK void BlocksSse2(LaneState& state,
                                                                      const uint8_t* const* lane_p,
                                                                      size_t blocks) {
  constexpr int kLanes = 4 * MD5_SSE2_CHAINS;
  const uint8_t* p[kLanes];
  for (int i = 0; i < kLanes; ++i) p[i] = lane_p[i];
#define V4_LOAD(g, at)                                                       \
  __m128i a##g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.w[0] + (at))); \
  __m128i b##g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.w[1] + (at))); \
  __m128i c##g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.w[2] + (at))); \
  __m128i d##g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.w[3] + (at)))
#define V4_STORE(g, at)                                                      \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.w[0] + (at)), a##g);     \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.w[1] + (at)), b##g);     \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.w[2] + (at)), c##g);     \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.w[3] + (at)), d##g)
#define V4_BEGIN(g)                 \
  __m128i x##g[16];                 \
  Load4(p + 4 * g, x##g);           \
  const __m128i aa##g = a##g, bb##g = b##g, cc##g = c##g, dd##g = d##g
#define V4_END(g)                \
  a##g = V4_ADD(a##g, aa##g);    \
  b##g = V4_ADD(b##g, bb##g);    \
  c##g = V4_ADD(c##g, cc##g);    \
  d##g = V4_ADD(d##g, dd##g)
  V4_LOAD(0, 0);
#if MD5_SSE2_CHAINS >= 2
  V4_LOAD(1, 4);
#endif
#if MD5_SSE2_CHAINS >= 3
  V4_LOAD(2, 8);
#endif
  const __m128i ones = _mm_set1_epi32(-1);
  for (; blocks > 0; --blocks) {
    V4_BEGIN(0);
#if MD5_SSE2_CHAINS >= 2
    V4_BEGIN(1);
#endif
#if MD5_SSE2_CHAINS >= 3
    V4_BEGIN(2);
#endif
    for (int i = 0; i < kLanes; ++i) p[i] += 64;
    MD5_LANES_BLOCK(V4_F, V4_G, V4_H, V4_I);
    V4_END(0);
#if MD5_SSE2_CHAINS >= 2
    V4_END(1);
#endif
#if MD5_SSE2_CHAINS >= 3
    V4_END(2);
#endif
  }
  V4_STORE(0, 0);
#if MD5_SSE2_CHAINS >= 2
  V4_STORE(1, 4);
#endif
#if MD5_SSE2_CHAINS >= 3
  V4_STORE(2, 8);
#endif
}

// ---- AVX2: 8 lanes a register ----------------------------------------------------------------

#define V8_ADD(x, y) _mm256_add_epi32(x, y)
#define V8_ROTL(v, s) _mm256_or_si256(_mm256_slli_epi32(v, s), _mm256_srli_epi32(v, 32 - (s)))
#define V8_K(t) _mm256_set1_epi32(static_cast<int>(t))
#define V8_STEP_F(a, b, c, d, xk, t, s)                                              \
  a = V8_ADD(a, V8_ADD(xk, V8_K(t)));                                               \
  a = V8_ADD(a, _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(c, d), b), d));   \
  a = V8_ADD(V8_ROTL(a, s), b)
#define V8_STEP_G(a, b, c, d, xk, t, s)                                              \
  a = V8_ADD(a, V8_ADD(xk, V8_K(t)));                                               \
  a = V8_ADD(a, _mm256_andnot_si256(d, c));                                          \
  a = V8_ADD(a, _mm256_and_si256(b, d));                                             \
  a = V8_ADD(V8_ROTL(a, s), b)
#define V8_STEP_H(a, b, c, d, xk, t, s)                                              \
  a = V8_ADD(a, V8_ADD(xk, V8_K(t)));                                               \
  a = V8_ADD(a, _mm256_xor_si256(_mm256_xor_si256(c, d), b));                        \
  a = V8_ADD(V8_ROTL(a, s), b)
#define V8_STEP_I(a, b, c, d, xk, t, s)                                              \
  a = V8_ADD(a, V8_ADD(xk, V8_K(t)));                                               \
  a = V8_ADD(a, _mm256_xor_si256(_mm256_or_si256(b, _mm256_xor_si256(d, ones)), c)); \
  a = V8_ADD(V8_ROTL(a, s), b)
#define V8_F(a, b, c, d, k, t, s) MD5_AVX2_EACH(V8_STEP_F, a, b, c, d, k, t, s)
#define V8_G(a, b, c, d, k, t, s) MD5_AVX2_EACH(V8_STEP_G, a, b, c, d, k, t, s)
#define V8_H(a, b, c, d, k, t, s) MD5_AVX2_EACH(V8_STEP_H, a, b, c, d, k, t, s)
#define V8_I(a, b, c, d, k, t, s) MD5_AVX2_EACH(V8_STEP_I, a, b, c, d, k, t, s)

// The 16 words of the next block of lanes p[0..7], one word of every lane per register (lanes
// 0-3 in the low half, 4-7 in the high half).
__attribute__((target("avx2"), always_inline)) inline void Load8(const uint8_t* const* p,
                                                                 __m256i* x) {
  for (int h = 0; h < 2; ++h) {
    __m256i r[8];
    for (int i = 0; i < 8; ++i)
      r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i] + 32 * h));
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    x[8 * h + 0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    x[8 * h + 1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    x[8 * h + 2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    x[8 * h + 3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    x[8 * h + 4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    x[8 * h + 5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    x[8 * h + 6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    x[8 * h + 7] = _mm256_permute2x128_si256(u3, u7, 0x31);
  }
}

__attribute__((target("avx2"))) MD5_LANES_ALIGN_STACK void BlocksAvx2(LaneState& state,
                                                                      const uint8_t* const* lane_p,
                                                                      size_t blocks) {
  constexpr int kLanes = 8 * MD5_AVX2_CHAINS;
  const uint8_t* p[kLanes];
  for (int i = 0; i < kLanes; ++i) p[i] = lane_p[i];
#define V8_LOAD(v, j, at) \
  v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state.w[j] + (at)))
#define V8_STORE(v, j, at) _mm256_storeu_si256(reinterpret_cast<__m256i*>(state.w[j] + (at)), v)
  __m256i a0, b0, c0, d0;
  V8_LOAD(a0, 0, 0);
  V8_LOAD(b0, 1, 0);
  V8_LOAD(c0, 2, 0);
  V8_LOAD(d0, 3, 0);
#if MD5_AVX2_CHAINS >= 2
  __m256i a1, b1, c1, d1;
  V8_LOAD(a1, 0, 8);
  V8_LOAD(b1, 1, 8);
  V8_LOAD(c1, 2, 8);
  V8_LOAD(d1, 3, 8);
#endif
  const __m256i ones = _mm256_set1_epi32(-1);
  for (; blocks > 0; --blocks) {
    __m256i x0[16];
    Load8(p, x0);
    const __m256i aa0 = a0, bb0 = b0, cc0 = c0, dd0 = d0;
#if MD5_AVX2_CHAINS >= 2
    __m256i x1[16];
    Load8(p + 8, x1);
    const __m256i aa1 = a1, bb1 = b1, cc1 = c1, dd1 = d1;
#endif
    for (int i = 0; i < kLanes; ++i) p[i] += 64;
    MD5_LANES_BLOCK(V8_F, V8_G, V8_H, V8_I);
    a0 = V8_ADD(a0, aa0);
    b0 = V8_ADD(b0, bb0);
    c0 = V8_ADD(c0, cc0);
    d0 = V8_ADD(d0, dd0);
#if MD5_AVX2_CHAINS >= 2
    a1 = V8_ADD(a1, aa1);
    b1 = V8_ADD(b1, bb1);
    c1 = V8_ADD(c1, cc1);
    d1 = V8_ADD(d1, dd1);
#endif
  }
  V8_STORE(a0, 0, 0);
  V8_STORE(b0, 1, 0);
  V8_STORE(c0, 2, 0);
  V8_STORE(d0, 3, 0);
#if MD5_AVX2_CHAINS >= 2
  V8_STORE(a1, 0, 8);
  V8_STORE(b1, 1, 8);
  V8_STORE(c1, 2, 8);
  V8_STORE(d1, 3, 8);
#endif
  // Leave no upper register halves dirty for the scalar code that follows (SSE transition cost).
  _mm256_zeroupper();
}

// ---- AVX-512: 16 lanes a register ------------------------------------------------------------
// GCC's own AVX-512 intrinsics pass a deliberately undefined value as the source of lanes they
// never keep, and GCC 12 then warns about its headers at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Each step's function of b, c, d is one three-input logic instruction and its rotation one more,
// so a step is half the instructions of the AVX2 one over twice the lanes.

#define V16_ADD(x, y) _mm512_add_epi32(x, y)
#define V16_K(t) _mm512_set1_epi32(static_cast<int>(t))
#define V16_STEP(fn, a, b, c, d, xk, t, s)                                \
  a = V16_ADD(a, V16_ADD(xk, V16_K(t)));                                 \
  a = V16_ADD(a, _mm512_ternarylogic_epi32(b, c, d, fn));                 \
  a = V16_ADD(_mm512_rol_epi32(a, s), b)
// The truth tables of F (b ? c : d), G (d ? b : c), H (b ^ c ^ d) and I (c ^ (b | ~d)).
#define V16_STEP_F(a, b, c, d, xk, t, s) V16_STEP(0xca, a, b, c, d, xk, t, s)
#define V16_STEP_G(a, b, c, d, xk, t, s) V16_STEP(0xe4, a, b, c, d, xk, t, s)
#define V16_STEP_H(a, b, c, d, xk, t, s) V16_STEP(0x96, a, b, c, d, xk, t, s)
#define V16_STEP_I(a, b, c, d, xk, t, s) V16_STEP(0x39, a, b, c, d, xk, t, s)
#define V16_F(a, b, c, d, k, t, s) MD5_AVX512_EACH(V16_STEP_F, a, b, c, d, k, t, s)
#define V16_G(a, b, c, d, k, t, s) MD5_AVX512_EACH(V16_STEP_G, a, b, c, d, k, t, s)
#define V16_H(a, b, c, d, k, t, s) MD5_AVX512_EACH(V16_STEP_H, a, b, c, d, k, t, s)
#define V16_I(a, b, c, d, k, t, s) MD5_AVX512_EACH(V16_STEP_I, a, b, c, d, k, t, s)

// The 16 words of the next block of lanes p[0..15]: lanes 0-7 in the low half of each register,
// 8-15 in the high half.
__attribute__((target("avx512f"), always_inline)) inline void Load16(const uint8_t* const* p,
                                                                     __m512i* x) {
  __m256i lo[16], hi[16];
  Load8(p, lo);
  Load8(p + 8, hi);
  // Quadwords 0-3 of the first, 0-3 of the second (8-11 of the pair).
  const __m512i halves = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
  for (int k = 0; k < 16; ++k) {
    x[k] = _mm512_permutex2var_epi64(_mm512_zextsi256_si512(lo[k]), halves,
                                     _mm512_zextsi256_si512(hi[k]));
  }
}

__attribute__((target("avx512f"))) MD5_LANES_ALIGN_STACK void BlocksAvx512(
    LaneState& state, const uint8_t* const* lane_p, size_t blocks) {
  constexpr int kLanes = 16;
  const uint8_t* p[kLanes];
  for (int i = 0; i < kLanes; ++i) p[i] = lane_p[i];
#define V16_LOAD(v, j, at) v = _mm512_loadu_si512(state.w[j] + (at))
#define V16_STORE(v, j, at) _mm512_storeu_si512(state.w[j] + (at), v)
  __m512i a0, b0, c0, d0;
  V16_LOAD(a0, 0, 0);
  V16_LOAD(b0, 1, 0);
  V16_LOAD(c0, 2, 0);
  V16_LOAD(d0, 3, 0);
  for (; blocks > 0; --blocks) {
    __m512i x0[16];
    Load16(p, x0);
    const __m512i aa0 = a0, bb0 = b0, cc0 = c0, dd0 = d0;
    for (int i = 0; i < kLanes; ++i) p[i] += 64;
    MD5_LANES_BLOCK(V16_F, V16_G, V16_H, V16_I);
    a0 = V16_ADD(a0, aa0);
    b0 = V16_ADD(b0, bb0);
    c0 = V16_ADD(c0, cc0);
    d0 = V16_ADD(d0, dd0);
  }
  V16_STORE(a0, 0, 0);
  V16_STORE(b0, 1, 0);
  V16_STORE(c0, 2, 0);
  V16_STORE(d0, 3, 0);
  _mm256_zeroupper();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

struct CpuFacts {
  bool sse2 = false;
  bool xmm_saved = false;  // the system saves the vector registers, as far as the processor knows
  bool avx2 = false;       // with the system saving the 256-bit registers
  bool avx512 = false;     // AVX-512 Foundation, with the system saving the 512-bit registers
};

CpuFacts ReadCpu() {
  CpuFacts f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid also checks that the processor has CPUID at all (not every 486 does).
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.sse2 = (edx & (1u << 26)) != 0;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  uint32_t xcr0 = 0;
  if (osxsave) {
    uint32_t hi = 0;
    // XGETBV with ECX 0: which register states the system saves.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0), "=d"(hi) : "c"(0));
    f.xmm_saved = (xcr0 & 2u) != 0;
  }
  if (avx && f.xmm_saved && (xcr0 & 6u) == 6u && __get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.avx2 = (ebx & (1u << 5)) != 0;
    // The mask registers and both halves of the 512-bit registers saved as well.
    f.avx512 = f.avx2 && (ebx & (1u << 16)) != 0 && (xcr0 & 0xe6u) == 0xe6u;
  }
  return f;
}

#endif  // TARNEX_MD5_X86

#if TARNEX_MD5_X86
constexpr int kSse2Lanes = 4 * MD5_SSE2_CHAINS;
constexpr int kAvx2Lanes = 8 * MD5_AVX2_CHAINS;
#else
constexpr int kSse2Lanes = 4;
constexpr int kAvx2Lanes = 8;
#endif
constexpr int kAvx512Lanes = 16;

// The lanes of one kernel, refilled from `order` as their messages end. Each message runs as its
// whole blocks read in place, then its padded tail (1 or 2 blocks) from the lane's own buffer.
class LaneRunner {
 public:
  LaneRunner(Kernel kernel, int lanes, const uint8_t* const* data, const size_t* size,
             uint8_t (*digest)[16])
      : kernel_(kernel), lanes_(lanes), data_(data), size_(size), digest_(digest) {}

  void Run(const size_t* order, size_t count) {
    order_ = order;
    count_ = count;
    next_ = 0;
    active_ = 0;
    for (int i = 0; i < lanes_; ++i) Assign(i);
    while (active_ > 1) {
      size_t step = kNone;
      int some = 0;
      for (int i = 0; i < lanes_; ++i) {
        if (lane_[i].message == kNone) continue;
        step = std::min(step, lane_[i].blocks);
        some = i;
      }
      // An idle lane reads along with a running one (its result is never used).
      const uint8_t* p[kMaxLanes];
      for (int i = 0; i < lanes_; ++i)
        p[i] = lane_[i].message == kNone ? lane_[some].p : lane_[i].p;
      kernel_(state_, p, step);
      for (int i = 0; i < lanes_; ++i) {
        Lane& lane = lane_[i];
        if (lane.message == kNone) continue;
        lane.p += 64 * step;
        lane.blocks -= step;
        if (lane.blocks > 0) continue;
        if (!lane.in_tail) {
          StartTail(lane);
          continue;
        }
        Finish(i);
        --active_;
        Assign(i);
      }
    }
    // The last message alone: one lane of a vector costs more than the scalar code.
    for (int i = 0; i < lanes_ && active_ > 0; ++i) {
      Lane& lane = lane_[i];
      if (lane.message == kNone) continue;
      uint32_t s[4] = {state_.w[0][i], state_.w[1][i], state_.w[2][i], state_.w[3][i]};
      Md5Compress(s, lane.p, lane.blocks);
      if (!lane.in_tail) {
        StartTail(lane);
        Md5Compress(s, lane.p, lane.blocks);
      }
      for (int j = 0; j < 4; ++j) state_.w[j][i] = s[j];
      Finish(i);
      --active_;
      lane.message = kNone;
    }
  }

 private:
  struct Lane {
    size_t message = kNone;
    const uint8_t* p = nullptr;
    size_t blocks = 0;  // left in the current part
    bool in_tail = false;
    uint8_t tail[128];
  };

  void Assign(int i) {
    Lane& lane = lane_[i];
    if (next_ == count_) {
      lane.message = kNone;
      return;
    }
    const size_t m = order_[next_++];
    lane.message = m;
    state_.w[0][i] = 0x67452301u;
    state_.w[1][i] = 0xefcdab89u;
    state_.w[2][i] = 0x98badcfeu;
    state_.w[3][i] = 0x10325476u;
    ++active_;
    if (size_[m] >= 64) {
      lane.p = data_[m];
      lane.blocks = size_[m] / 64;
      lane.in_tail = false;
    } else {
      StartTail(lane);
    }
  }

  // The last partial block, the 0x80 marker, zeros and the length in bits.
  void StartTail(Lane& lane) {
    const size_t size = size_[lane.message];
    const size_t rest = size % 64;
    std::memset(lane.tail, 0, sizeof lane.tail);
    if (rest > 0) std::memcpy(lane.tail, data_[lane.message] + (size - rest), rest);
    lane.tail[rest] = 0x80;
    const size_t end = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int k = 0; k < 8; ++k) lane.tail[end - 8 + k] = static_cast<uint8_t>(bits >> (8 * k));
    lane.p = lane.tail;
    lane.blocks = end / 64;
    lane.in_tail = true;
  }

  void Finish(int i) {
    uint8_t* out = digest_[lane_[i].message];
    for (int j = 0; j < 4; ++j) StoreLe32(out + 4 * j, state_.w[j][i]);
  }

  Kernel kernel_;
  int lanes_;
  const uint8_t* const* data_;
  const size_t* size_;
  uint8_t (*digest_)[16];
  const size_t* order_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;
  int active_ = 0;
  LaneState state_;
  Lane lane_[kMaxLanes];
};

}  // namespace

Md5Unit Md5BestUnit(bool system_saves_vector_registers) {
  if (Md5UnitUsable(Md5Unit::kAvx512, system_saves_vector_registers)) return Md5Unit::kAvx512;
  if (Md5UnitUsable(Md5Unit::kAvx2, system_saves_vector_registers)) return Md5Unit::kAvx2;
  if (Md5UnitUsable(Md5Unit::kSse2, system_saves_vector_registers)) return Md5Unit::kSse2;
  return Md5Unit::kScalar;
}

bool Md5UnitUsable(Md5Unit unit, bool system_saves_vector_registers) {
  if (unit == Md5Unit::kScalar) return true;
#if TARNEX_MD5_X86
  const CpuFacts cpu = ReadCpu();
#if defined(__x86_64__)
  (void)system_saves_vector_registers;
  const bool xmm = true;  // part of the 64-bit architecture: every such system saves them
#else
  const bool xmm = cpu.sse2 && (cpu.xmm_saved || system_saves_vector_registers);
#endif
  if (unit == Md5Unit::kSse2) return xmm;
  if (unit == Md5Unit::kAvx2) return xmm && cpu.avx2;
  if (unit == Md5Unit::kAvx512) return xmm && cpu.avx512;
#else
  (void)system_saves_vector_registers;
#endif
  return false;
}

int Md5UnitLanes(Md5Unit unit) {
  switch (unit) {
    case Md5Unit::kSse2:
      return kSse2Lanes;
    case Md5Unit::kAvx2:
      return kAvx2Lanes;
    case Md5Unit::kAvx512:
      return kAvx512Lanes;
    case Md5Unit::kScalar:
      break;
  }
  return 1;
}

const char* Md5UnitName(Md5Unit unit) {
  switch (unit) {
    case Md5Unit::kSse2:
      return "SSE2";
    case Md5Unit::kAvx2:
      return "AVX2";
    case Md5Unit::kAvx512:
      return "AVX-512";
    case Md5Unit::kScalar:
      break;
  }
  return "scalar";
}

void Md5Messages(Md5Unit unit, const uint8_t* const* data, const size_t* size, size_t count,
                 uint8_t (*digest)[16]) {
  Kernel kernel = nullptr;
#if TARNEX_MD5_X86
  if (unit == Md5Unit::kSse2) kernel = BlocksSse2;
  if (unit == Md5Unit::kAvx2) kernel = BlocksAvx2;
  if (unit == Md5Unit::kAvx512) kernel = BlocksAvx512;
#endif
  if (kernel == nullptr || count < 2) {
    for (size_t i = 0; i < count; ++i) Md5::Digest(data[i], size[i], digest[i]);
    return;
  }
  // Longest first, a group at a time: the lanes then run out of work at nearly the same block.
  constexpr size_t kGroup = 64;
  size_t order[kGroup];
  LaneRunner runner(kernel, Md5UnitLanes(unit), data, size, digest);
  for (size_t base = 0; base < count; base += kGroup) {
    const size_t n = std::min(kGroup, count - base);
    for (size_t i = 0; i < n; ++i) order[i] = base + i;
    std::sort(order, order + n, [size](size_t x, size_t y) { return size[x] > size[y]; });
    runner.Run(order, n);
  }
}

}  // namespace tarnex
