// SPDX-License-Identifier: GPL-3.0-or-later
// The NTT's transforms with AVX2 and FMA, four residues at a time. This file
// alone is compiled with -mavx2 -mfma (and without contraction of separate
// multiplies and adds into FMA, which would change the exact steps below);
// the multiplication calls it only where the processor has both.
//
// Product modulo p < 2^50 of a, w in [0, p): h = fl(a w) and l = a w - h,
// exact by FMA (|l| <= 2^46); c = round(h / p) is within 3/4 of h / p (the
// quotient estimate is off by under 2^50 * 2^-52), so d = h - c p, exact by
// FMA, has |d| <= 3p/4; d + l = a w - c p is exact, in (-p, p), and one
// conditional add of p brings it into [0, p).
#include <immintrin.h>

#define TSIFROVID_NTT_ISA avx2
#include "convert/ntt_transform.h"

namespace convert::detail::ntt {

namespace {

class Avx2 {
 public:
  static constexpr std::size_t kWidth = 4;
  using Vec = __m256d;

  explicit Avx2(const Modulus& m) : p_(_mm256_set1_pd(m.p)), inverse_(_mm256_set1_pd(m.inverse)) {}

  static Vec Load(const double* x) { return _mm256_loadu_pd(x); }
  static void Store(double* x, Vec v) { _mm256_storeu_pd(x, v); }
  static Vec Broadcast(double v) { return _mm256_set1_pd(v); }

  // The sign bit picks: blendv(a, b, mask) takes b where mask is negative.
  Vec Add(Vec a, Vec b) const {
    const Vec r = _mm256_add_pd(a, b), t = _mm256_sub_pd(r, p_);
    return _mm256_blendv_pd(t, r, t);
  }
  Vec Sub(Vec a, Vec b) const {
    const Vec r = _mm256_sub_pd(a, b);
    return _mm256_blendv_pd(r, _mm256_add_pd(r, p_), r);
  }
  Vec Mul(Vec a, Vec w) const {
    const Vec h = _mm256_mul_pd(a, w);
    const Vec l = _mm256_fmsub_pd(a, w, h);
    const Vec c = _mm256_round_pd(_mm256_mul_pd(h, inverse_), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const Vec r = _mm256_add_pd(_mm256_fnmadd_pd(c, p_, h), l);
    return _mm256_blendv_pd(r, _mm256_add_pd(r, p_), r);
  }

  // Without the final correction: a w - c p exactly, below (1/2 + 3K/8) p
  // in magnitude for |a w| <= K p^2, K <= 18: the quotient estimate is
  // within 1/2 + K/4 of h / p, so d = h - c p is an integer below 5p <
  // 2^53, exact by FMA; |l| <= 2^-53 |a w| < K p / 8; d + l is below 7.25p.
  Vec LazyMul(Vec a, Vec w) const {
    const Vec h = _mm256_mul_pd(a, w);
    const Vec l = _mm256_fmsub_pd(a, w, h);
    const Vec c = _mm256_round_pd(_mm256_mul_pd(h, inverse_), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_add_pd(_mm256_fnmadd_pd(c, p_, h), l);
  }
  static Vec LazyAdd(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static Vec LazySub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  // a - round(a / p) p, exact, at most p/2 (and a hair) in magnitude, for
  // |a| < 2^53.
  Vec Reduce(Vec a) const {
    const Vec c = _mm256_round_pd(_mm256_mul_pd(a, inverse_), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_fnmadd_pd(c, p_, a);
  }
  // a mod p in [0, p), for |a| < 2^53. A compare, not the sign bit, picks
  // the correction, so that a -0 could not become p.
  Vec Canonical(Vec a) const {
    const Vec r = Reduce(a);
    return _mm256_blendv_pd(r, _mm256_add_pd(r, p_), _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ));
  }

  // Four blocks of 4 at once: the 4x4 transpose puts value k of each block
  // in vector k, so each level is one vector operation per pair.
  // Lazy, as the passes (see ntt_transform.h). In both tails count is a
  // multiple of 4 (a block of n >= 16 values has n / 4 blocks of 4).
  void ForwardTail(double* x, std::size_t count, const double* r, const double* r2) const {
    InQuads(x, count, r, r2, [&](const Vec* c, Vec s, Vec s0, Vec s1, Vec* o) {
      const Vec c0 = Reduce(c[0]), c1 = Reduce(c[1]);
      const Vec t2 = LazyMul(s, c[2]), t3 = LazyMul(s, c[3]);
      const Vec a0 = LazyAdd(c0, t2), a2 = LazySub(c0, t2), a1 = LazyAdd(c1, t3), a3 = LazySub(c1, t3);
      const Vec u1 = LazyMul(s0, a1), u3 = LazyMul(s1, a3);
      o[0] = LazyAdd(a0, u1), o[1] = LazySub(a0, u1), o[2] = LazyAdd(a2, u3), o[3] = LazySub(a2, u3);
    });
  }
  // From values in [0, p) to values below 2p in magnitude.
  void InverseTail(double* x, std::size_t count, const double* r, const double* r2) const {
    InQuads(x, count, r, r2, [&](const Vec* c, Vec s, Vec s0, Vec s1, Vec* o) {
      const Vec a0 = Reduce(LazyAdd(c[0], c[1])), a1 = LazyMul(LazySub(c[0], c[1]), s0);
      const Vec a2 = Reduce(LazyAdd(c[2], c[3])), a3 = LazyMul(LazySub(c[2], c[3]), s1);
      o[0] = LazyAdd(a0, a2), o[1] = LazyAdd(a1, a3), o[2] = LazyMul(LazySub(a0, a2), s);
      o[3] = LazyMul(LazySub(a1, a3), s);
    });
  }

 private:
  // levels(c, s, s0, s1, o) on each group of four blocks, values transposed
  // in and out.
  template <class Levels>
  static void InQuads(double* x, std::size_t count, const double* r, const double* r2, const Levels& levels) {
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4, x += 16) {
      Vec c[4], o[4], s0, s1;
      Transpose(Load(x), Load(x + 4), Load(x + 8), Load(x + 12), c[0], c[1], c[2], c[3]);
      Deinterleave(Load(r2 + 2 * b), Load(r2 + 2 * b + 4), s0, s1);
      levels(c, Load(r + b), s0, s1, o);
      Transpose(o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3]);
      Store(x, o[0]), Store(x + 4, o[1]), Store(x + 8, o[2]), Store(x + 12, o[3]);
    }
  }
  static void Transpose(Vec r0, Vec r1, Vec r2, Vec r3, Vec& c0, Vec& c1, Vec& c2, Vec& c3) {
    const Vec t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const Vec t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    c0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    c1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    c2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    c3 = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
  // [v0 v1] = e0..e7 -> even = e0 e2 e4 e6, odd = e1 e3 e5 e7.
  static void Deinterleave(Vec v0, Vec v1, Vec& even, Vec& odd) {
    even = _mm256_permute4x64_pd(_mm256_unpacklo_pd(v0, v1), 0xD8);
    odd = _mm256_permute4x64_pd(_mm256_unpackhi_pd(v0, v1), 0xD8);
  }

  Vec p_, inverse_;
};

}  // namespace

const Kernels& VectorKernels() {
  static const Kernels kernels = MakeKernels<Avx2>();
  return kernels;
}

}  // namespace convert::detail::ntt
