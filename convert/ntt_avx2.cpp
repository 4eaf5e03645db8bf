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

  explicit Avx2(const Modulus& m) : scalar_(m), p_(_mm256_set1_pd(m.p)), inverse_(_mm256_set1_pd(m.inverse)) {}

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

  // Without the final correction: a w - c p exactly, below (1 + A/4) p in
  // magnitude for |a| <= A p, A <= 8 (the quotient estimate is within 1/2 +
  // A/4 of h / p, and |l| <= 2^49 while |h| < 2^103).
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
  // Takes the lazy passes' values and leaves them in [0, p).
  void ForwardTail(double* x, std::size_t count, const double* r, const double* r2) const {
    const std::size_t b = InQuads(x, count, r, r2, [&](const Vec* c, Vec s, Vec s0, Vec s1, Vec* o) {
      const Vec c0 = Canonical(c[0]), c1 = Canonical(c[1]);
      const Vec t2 = Mul(s, Canonical(c[2])), t3 = Mul(s, Canonical(c[3]));
      const Vec a0 = Add(c0, t2), a2 = Sub(c0, t2), a1 = Add(c1, t3), a3 = Sub(c1, t3);
      const Vec u1 = Mul(s0, a1), u3 = Mul(s1, a3);
      o[0] = Add(a0, u1), o[1] = Sub(a0, u1), o[2] = Add(a2, u3), o[3] = Sub(a2, u3);
    });
    scalar_.ForwardTail(x + 4 * b, count - b, r + b, r2 + 2 * b);
  }
  void InverseTail(double* x, std::size_t count, const double* r, const double* r2) const {
    const std::size_t b = InQuads(x, count, r, r2, [&](const Vec* c, Vec s, Vec s0, Vec s1, Vec* o) {
      const Vec a0 = Add(c[0], c[1]), a1 = Mul(Sub(c[0], c[1]), s0);
      const Vec a2 = Add(c[2], c[3]), a3 = Mul(Sub(c[2], c[3]), s1);
      o[0] = Add(a0, a2), o[1] = Add(a1, a3), o[2] = Mul(Sub(a0, a2), s), o[3] = Mul(Sub(a1, a3), s);
    });
    scalar_.InverseTail(x + 4 * b, count - b, r + b, r2 + 2 * b);
  }

 private:
  // levels(c, s, s0, s1, o) on each group of four blocks, values transposed
  // in and out; returns how many blocks it did (a multiple of 4).
  template <class Levels>
  static std::size_t InQuads(double* x, std::size_t count, const double* r, const double* r2, const Levels& levels) {
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4, x += 16) {
      Vec c[4], o[4], s0, s1;
      Transpose(Load(x), Load(x + 4), Load(x + 8), Load(x + 12), c[0], c[1], c[2], c[3]);
      Deinterleave(Load(r2 + 2 * b), Load(r2 + 2 * b + 4), s0, s1);
      levels(c, Load(r + b), s0, s1, o);
      Transpose(o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3]);
      Store(x, o[0]), Store(x + 4, o[1]), Store(x + 8, o[2]), Store(x + 12, o[3]);
    }
    return b;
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

  Scalar scalar_;
  Vec p_, inverse_;
};

}  // namespace

const Kernels& VectorKernels() {
  static const Kernels kernels = MakeKernels<Avx2>();
  return kernels;
}

}  // namespace convert::detail::ntt
