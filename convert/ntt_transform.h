// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the NTT multiplication: the transforms modulo one prime p <
// 2^50, written once over an arithmetic policy (the portable scalar one here,
// the AVX2+FMA one in ntt_avx2.cpp).
//
// Forward: the cyclic transform of length n = 2^k as a descent through the
// remainder tree of x^n - 1. A block of 2h values with index j holds a
// polynomial modulo x^(2h) - r_j^2; it splits into (lo + r_j hi) modulo
// x^h - r_j (block 2j) and (lo - r_j hi) modulo x^h + r_j (block 2j + 1).
// With roots[j] = w^bitrev(j), w a primitive root of unity of the largest
// length, the one table serves every block at every depth and every length
// (a shorter length uses a prefix of it). Outputs are evaluations in
// bit-reversed order.
//
// Inverse: the same tree climbed with (x, y) -> (x + y, (x - y) r_j). Using
// r_j where r_j^-1 belongs makes it the inverse for w^-1, so after a forward
// transform and the inverse, position i holds n times coefficient -i mod n:
// the caller reads the result reversed and scales by 1/n once, in the
// pointwise product.
//
// Levels go in pairs (radix 4): out of the cache one pass per pair over the
// whole block, then each quarter recursively; inside kChunk values, level by
// level. The last two levels (blocks of 4) are one kernel of the policy.
//
// Bounds. The vector passes are lazy (Harvey's idea, in signed doubles):
// they skip the corrections into [0, p) and keep values as exact integers
// of a few p in magnitude, which doubles hold exactly far below 2^53. The
// policy's LazyMul of a and w with |a w| <= K p^2 (K <= 18) is below (1/2 +
// 3K/8) p, its Reduce below p/2 (and a hair). A forward pass reduces the
// two values it does not multiply first; from inputs below 4.2p it makes
// products below 2.1p, sums below 2.6p, products of those below 1.5p and
// outputs below 4.1p. The radix-3 and radix-5 steps take values in [0, p)
// (their twist factors, lazy products of table entries, below 0.875p) and
// leave them below 3p and 2.4p; the forward tail leaves them below 4.2p
// too. The pointwise product (K below 16.4, then 6.7) brings them into
// [0, p) (Canonical). The inverse tail takes them there and leaves them
// below 2p; an inverse pass reduces three of its sums, and from inputs
// below 2p its outputs stay below 2p. The inverse radix-3 step leaves them
// below 5.5p, the inverse radix-5 step below p/2 (and a hair), and
// Garner's method takes them lazily too (see Garner). The portable
// arithmetic's lazy operations are its exact ones: with it every value
// stays in [0, p).
#pragma once

#include <cstddef>
#include <cstdint>

namespace convert::detail::ntt {

// A prime and the constants its arithmetic needs.
struct Modulus {
  double p;            // the prime, exactly
  double inverse;      // 1 / p, rounded
  std::uint64_t bits;  // the prime as an integer
};

// Garner's constants for the primes p1 > p2 > p3 > p4 (see Garner below):
// the moduli, the inverses of p1, p1 p2 and p1 p2 p3 modulo
// them, and p1 modulo p3 and p4, p2 modulo p4, all as doubles.
struct GarnerConstants {
  Modulus m1, m2, m3, m4;
  double inv12, inv123, inv1234;
  double p1_mod3, p1_mod4, p2_mod4;
};

// One arithmetic's transforms, as the multiplication calls them.
struct Kernels {
  void (*forward)(double* x, std::size_t n, const Modulus& m, const double* roots);
  void (*inverse)(double* x, std::size_t n, const Modulus& m, const double* roots);
  // a[i] = a[i] * b[i] * scale mod p, i < n.
  void (*pointwise)(double* a, const double* b, std::size_t n, double scale, const Modulus& m);
  // The radix-3 step of a length 3n (see Transform::ForwardThirds).
  void (*forward_thirds)(double* x, std::size_t n, double zeta, const double* low, const double* high,
                         const Modulus& m);
  void (*inverse_thirds)(double* x, std::size_t n, double zeta, const double* low, const double* high,
                         const Modulus& m);
  // The radix-5 steps of a length 5n (see Transform::ForwardFifths); c
  // holds the five-point transform's constants (Dft5Constants).
  void (*forward_fifths)(double* x, std::size_t n, const double* c, const double* low, const double* high,
                         const Modulus& m);
  void (*inverse_fifths)(double* x, std::size_t n, const double* c, const double* low, const double* high,
                         const Modulus& m);
  // x[i] = (lo[i] + hi[i] 2^50) mod p for lo[i] < 2^50, hi[i] < 2^49, i < n
  // (n a multiple of 4); c50 = 2^50 mod p.
  void (*reduce)(double* x, const double* lo, const double* hi, std::size_t n, double c50, const Modulus& m);
  // Garner's digits t[0 .. 4) = t1 .. t4 of the residues r1 .. r4 (as the
  // inverse transforms leave them, below 2^53 in magnitude) at i < n (n a multiple of 4): x = t1 +
  // p1 (t2 + p2 (t3 + p3 t4)), t_k in [0, p_k).
  void (*garner)(const double* const* r, std::size_t n, double* const* t, const GarnerConstants& g);
};

// Twist factors come as low[i % kTwistBlock] * high[i / kTwistBlock].
inline constexpr std::size_t kTwistBlock = 64;

// The AVX2+FMA kernels (ntt_avx2.cpp, x86-64 builds only); call them only
// where the processor has both.
const Kernels& VectorKernels();

// Everything below is compiled once per instruction set: each file that
// includes this header names its own namespace (TSIFROVID_NTT_ISA), so that
// the linker never merges an AVX2 copy of an inline function into the
// portable path.
#ifndef TSIFROVID_NTT_ISA
#define TSIFROVID_NTT_ISA portable
#endif
inline namespace TSIFROVID_NTT_ISA {

// The portable arithmetic: residues in doubles, products with 64-bit
// integers. q = floor(a w (1/p)) in doubles is within 1 of the true quotient
// (a w / p < 2^50 and the three roundings add under 2^-51 relative), so
// a w - q p, computed modulo 2^64, is in [-p, 2p) and one fix each way
// brings it into [0, p).
class Scalar {
 public:
  static constexpr std::size_t kWidth = 1;
  explicit Scalar(const Modulus& m) : m_(m) {}

  double Add(double a, double b) const {
    const double r = a + b;
    return r >= m_.p ? r - m_.p : r;
  }
  double Sub(double a, double b) const {
    const double r = a - b;
    return r < 0 ? r + m_.p : r;
  }
  double Mul(double a, double w) const {
    const auto q = static_cast<std::int64_t>(a * w * m_.inverse);
    const auto ai = static_cast<std::uint64_t>(a), wi = static_cast<std::uint64_t>(w);
    auto r = static_cast<std::int64_t>(ai * wi - static_cast<std::uint64_t>(q) * m_.bits);
    const auto p = static_cast<std::int64_t>(m_.bits);
    if (r < 0) r += p;
    if (r >= p) r -= p;
    return static_cast<double>(r);
  }

  // The lazy operations of the transforms' passes (see Transform): this
  // arithmetic keeps every value in [0, p), so they are the exact ones.
  double LazyAdd(double a, double b) const { return Add(a, b); }
  double LazySub(double a, double b) const { return Sub(a, b); }
  double LazyMul(double a, double w) const { return Mul(a, w); }
  double Reduce(double a) const { return a; }
  double Canonical(double a) const { return a; }

  // The last two forward levels on `count` blocks of 4 values; block b uses
  // roots r[b] (outer level) and r2[2b], r2[2b + 1] (inner level).
  void ForwardTail(double* x, std::size_t count, const double* r, const double* r2) const {
    for (std::size_t b = 0; b < count; ++b, x += 4) {
      const double s = r[b], s0 = r2[2 * b], s1 = r2[2 * b + 1];
      const double t2 = Mul(s, x[2]), t3 = Mul(s, x[3]);
      const double a0 = Add(x[0], t2), a2 = Sub(x[0], t2), a1 = Add(x[1], t3), a3 = Sub(x[1], t3);
      const double u1 = Mul(s0, a1), u3 = Mul(s1, a3);
      x[0] = Add(a0, u1), x[1] = Sub(a0, u1), x[2] = Add(a2, u3), x[3] = Sub(a2, u3);
    }
  }
  void InverseTail(double* x, std::size_t count, const double* r, const double* r2) const {
    for (std::size_t b = 0; b < count; ++b, x += 4) {
      const double s = r[b], s0 = r2[2 * b], s1 = r2[2 * b + 1];
      const double a0 = Add(x[0], x[1]), a1 = Mul(Sub(x[0], x[1]), s0);
      const double a2 = Add(x[2], x[3]), a3 = Mul(Sub(x[2], x[3]), s1);
      x[0] = Add(a0, a2), x[2] = Mul(Sub(a0, a2), s), x[1] = Add(a1, a3), x[3] = Mul(Sub(a1, a3), s);
    }
  }

  // Scalar code works on one value at a time.
  using Vec = double;
  static Vec Load(const double* x) { return *x; }
  static void Store(double* x, Vec v) { *x = v; }
  static Vec Broadcast(double v) { return v; }

 private:
  Modulus m_;
};

template <class V>
class Transform {
 public:
  // Blocks of at most this many values are transformed level by level.
  static constexpr std::size_t kChunk = std::size_t{1} << 12;

  Transform(const Modulus& m, const double* roots) : v_(m), roots_(roots) {}

  // n = 2^k, n >= 16.
  void Forward(double* x, std::size_t n) const { ForwardBlock(x, n, 0); }
  void Inverse(double* x, std::size_t n) const { InverseBlock(x, n, 0); }

  // Length 3n (n = 2^k >= kTwistBlock): x^(3n) - 1 is the product of x^n -
  // z^t, t = 0, 1, 2, z a primitive cube root of unity. Thirds x0, x1, x2
  // become the remainders x0 + z^t x1 + z^(2t) x2 (one product: z^2 = -1 -
  // z), and remainder t, twisted by v^(t i) at coefficient i (v^n = z, v a
  // primitive root of order 3n), is a polynomial modulo y^n - 1 that the
  // cyclic transform of length n takes. low/high give v^i.
  void ForwardThirds(double* x, std::size_t n, double zeta, const double* low, const double* high) const {
    const Vec z = V::Broadcast(zeta);
    TwistedPowers<2>(n, low, high, [&](std::size_t i, const Vec* w) {
      double* p0 = x + i;
      const Vec x0 = V::Load(p0), x1 = V::Load(p0 + n), x2 = V::Load(p0 + 2 * n);
      const Vec u = v_.LazyMul(v_.LazySub(x1, x2), z);
      V::Store(p0, v_.LazyAdd(v_.LazyAdd(x0, x1), x2));
      V::Store(p0 + n, v_.LazyMul(v_.LazyAdd(v_.LazySub(x0, x2), u), w[0]));
      V::Store(p0 + 2 * n, v_.LazyMul(v_.LazySub(v_.LazySub(x0, x1), u), w[1]));
    });
  }
  // After the three inverse transforms, position j of third t holds
  // coefficient i = -j mod n of remainder t, twisted, over 3. Untwisting by
  // v^(-t i) = (v^j z^-1)^t (the caller makes j = 0 right by multiplying
  // those two values by z and z^2 first; low/high give v^j z^-1) and the
  // inverse radix-3 step put coefficients i, n + i, 2n + i of the product
  // at positions j, n + j, 2n + j.
  void InverseThirds(double* x, std::size_t n, double zeta, const double* low, const double* high) const {
    const Vec z = V::Broadcast(zeta);
    TwistedPowers<2>(n, low, high, [&](std::size_t i, const Vec* w) {
      double* p0 = x + i;
      const Vec a = V::Load(p0), b = v_.LazyMul(V::Load(p0 + n), w[0]), c = v_.LazyMul(V::Load(p0 + 2 * n), w[1]);
      const Vec u = v_.LazyMul(v_.LazySub(c, b), z);
      V::Store(p0, v_.LazyAdd(v_.LazyAdd(a, b), c));
      V::Store(p0 + n, v_.LazyAdd(v_.LazySub(a, b), u));
      V::Store(p0 + 2 * n, v_.LazySub(v_.LazySub(a, c), u));
    });
  }

  // Length 5n (n = 2^k >= kTwistBlock), as ForwardThirds with the fifth
  // roots of unity z^t, t < 5: remainder t is the five-point transform's
  // output t of the fifths x0 .. x4 (Transform5), twisted by v^(t i), v a
  // primitive root of order 5n with v^n = z. From values in [0, p), the
  // five-point transform's outputs are below 5.5p, and the twisted ones
  // (K 4.9) below 2.4p.
  void ForwardFifths(double* x, std::size_t n, const double* c, const double* low, const double* high) const {
    const Dft5 dft(c);
    TwistedPowers<4>(n, low, high, [&](std::size_t i, const Vec* w) {
      double* p0 = x + i;
      Vec y[5];
      for (int t = 0; t < 5; ++t) y[t] = V::Load(p0 + t * n);
      Transform5(y, dft);
      V::Store(p0, v_.Reduce(y[0]));
      for (int t = 1; t < 5; ++t) V::Store(p0 + t * n, v_.LazyMul(y[t], w[t - 1]));
    });
  }
  // As InverseThirds: after the five inverse transforms (values below 2p
  // in magnitude), position j of fifth t holds coefficient i = -j mod n of
  // remainder t, twisted, over 5; untwisted by (v^j z^-1)^t (the caller
  // multiplies the values at j = 0 by z^t first; low/high give v^j z^-1),
  // the five-point transform for z^-1 (c) puts coefficients t n + i at
  // positions t n + j, below p/2 (and a hair) in magnitude. The untwisted
  // values are below 1.2p (K 1.75), the five-point transform's outputs below
  // 5.6p.
  void InverseFifths(double* x, std::size_t n, const double* c, const double* low, const double* high) const {
    const Dft5 dft(c);
    TwistedPowers<4>(n, low, high, [&](std::size_t i, const Vec* w) {
      double* p0 = x + i;
      Vec y[5];
      y[0] = v_.Reduce(V::Load(p0));
      for (int t = 1; t < 5; ++t) y[t] = v_.LazyMul(V::Load(p0 + t * n), w[t - 1]);
      Transform5(y, dft);
      for (int t = 0; t < 5; ++t) V::Store(p0 + t * n, v_.Reduce(y[t]));
    });
  }

  void Reduce(double* x, const double* lo, const double* hi, std::size_t n, double c50) const {
    const Vec c = V::Broadcast(c50), zero = V::Broadcast(0);
    for (std::size_t i = 0; i < n; i += V::kWidth) {
      V::Store(x + i, v_.Add(v_.Add(V::Load(lo + i), zero), v_.Mul(V::Load(hi + i), c)));
    }
  }

  // a[i] = a[i] * b[i] * scale mod p, in [0, p), from the forward
  // transforms' values.
  void Pointwise(double* a, const double* b, std::size_t n, double scale) const {
    const auto s = V::Broadcast(scale);
    for (std::size_t i = 0; i < n; i += V::kWidth) {
      V::Store(a + i, v_.Canonical(v_.LazyMul(v_.LazyMul(V::Load(a + i), V::Load(b + i)), s)));
    }
  }

 private:
  using Vec = typename V::Vec;

  // The constants of a five-point transform (see Dft5Constants), broadcast.
  struct Dft5 {
    Vec mu, nu, beta_minus_delta, beta_plus_delta, delta;
    explicit Dft5(const double* c)
        : mu(V::Broadcast(c[0])),
          nu(V::Broadcast(c[1])),
          beta_minus_delta(V::Broadcast(c[2])),
          beta_plus_delta(V::Broadcast(c[3])),
          delta(V::Broadcast(c[4])) {}
  };
  // y[t] = sum over s of z^(t s) y[s], t < 5, with five products
  // (Winograd's arrangement). With a1 = y1 + y4, b1 = y1 - y4, a2 = y2 + y3,
  // b2 = y2 - y3, alpha = (z + z^4) / 2, beta = (z - z^4) / 2, gamma = (z^2
  // + z^3) / 2, delta = (z^2 - z^3) / 2:
  //   output 1, 4 = y0 + alpha a1 + gamma a2 +- (beta b1 + delta b2),
  //   output 2, 3 = y0 + gamma a1 + alpha a2 +- (delta b1 - beta b2).
  // alpha + gamma = -1/2 (the roots sum to 0), so with mu = -1/4 and nu =
  // (alpha - gamma) / 2 the two sums are y0 + mu (a1 + a2) +- nu (a1 - a2);
  // and beta b1 + delta b2 = (beta - delta) b1 + m, delta b1 - beta b2 =
  // m - (beta + delta) b2 for m = delta (b1 + b2).
  // Lazy: for inputs below A in magnitude (y0 below A0), the products by mu
  // and nu and m are below p/2 + 1.5A, the ones by beta -+ delta below p/2
  // + 0.75A, the two +- terms are reduced, and the outputs are below A0 +
  // 1.5p + 3A (output 0 below A0 + 4A).
  void Transform5(Vec* y, const Dft5& c) const {
    const Vec a1 = v_.LazyAdd(y[1], y[4]), b1 = v_.LazySub(y[1], y[4]), a2 = v_.LazyAdd(y[2], y[3]),
              b2 = v_.LazySub(y[2], y[3]);
    const Vec sum = v_.LazyAdd(a1, a2), difference = v_.LazySub(a1, a2);
    const Vec e = v_.LazyAdd(y[0], v_.LazyMul(sum, c.mu)), f = v_.LazyMul(difference, c.nu);
    const Vec m = v_.LazyMul(v_.LazyAdd(b1, b2), c.delta);
    const Vec s1 = v_.Reduce(v_.LazyAdd(v_.LazyMul(b1, c.beta_minus_delta), m));
    const Vec s2 = v_.Reduce(v_.LazySub(m, v_.LazyMul(b2, c.beta_plus_delta)));
    const Vec plus = v_.LazyAdd(e, f), minus = v_.LazySub(e, f);
    y[0] = v_.LazyAdd(y[0], sum);
    y[1] = v_.LazyAdd(plus, s1);
    y[4] = v_.LazySub(plus, s1);
    y[2] = v_.LazyAdd(minus, s2);
    y[3] = v_.LazySub(minus, s2);
  }

  // step(i, w) for i < n in steps of the vector width, w[t - 1] = v^(t i)
  // for t = 1 .. kPowers from rows of low and high (see Twist in ntt.cpp),
  // each a lazy product of two table entries in [0, p), so below 0.875p in
  // magnitude. Made side by side rather than as powers of v^i, so that no
  // chain of products holds up a step.
  template <int kPowers, class Step>
  void TwistedPowers(std::size_t n, const double* low, const double* high, const Step& step) const {
    const std::size_t blocks = n / kTwistBlock;
    for (std::size_t h = 0; h < blocks; ++h) {
      Vec wh[kPowers];
      for (int t = 0; t < kPowers; ++t) wh[t] = V::Broadcast(high[t * blocks + h]);
      for (std::size_t l = 0; l < kTwistBlock; l += V::kWidth) {
        Vec w[kPowers];
        for (int t = 0; t < kPowers; ++t) w[t] = v_.LazyMul(wh[t], V::Load(low + t * kTwistBlock + l));
        step(h * kTwistBlock + l, w);
      }
    }
  }

  // Block j of n values; its two levels on quarters of q values. Lazy:
  // from inputs below 4.2p in magnitude, outputs below 4.2p (see the
  // bounds at the top of this file).
  void Forward4(double* x, std::size_t q, std::size_t j) const {
    const Vec s = V::Broadcast(roots_[j]), s0 = V::Broadcast(roots_[2 * j]), s1 = V::Broadcast(roots_[2 * j + 1]);
    for (std::size_t i = 0; i < q; i += V::kWidth) {
      double *p0 = x + i, *p1 = p0 + q, *p2 = p1 + q, *p3 = p2 + q;
      const Vec t2 = v_.LazyMul(s, V::Load(p2)), t3 = v_.LazyMul(s, V::Load(p3));
      const Vec x0 = v_.Reduce(V::Load(p0)), x1 = v_.Reduce(V::Load(p1));
      const Vec a0 = v_.LazyAdd(x0, t2), a2 = v_.LazySub(x0, t2), a1 = v_.LazyAdd(x1, t3), a3 = v_.LazySub(x1, t3);
      const Vec u1 = v_.LazyMul(s0, a1), u3 = v_.LazyMul(s1, a3);
      V::Store(p0, v_.LazyAdd(a0, u1));
      V::Store(p1, v_.LazySub(a0, u1));
      V::Store(p2, v_.LazyAdd(a2, u3));
      V::Store(p3, v_.LazySub(a2, u3));
    }
  }
  // Lazy: from inputs below 2p in magnitude, outputs below 2p.
  void Inverse4(double* x, std::size_t q, std::size_t j) const {
    const Vec s = V::Broadcast(roots_[j]), s0 = V::Broadcast(roots_[2 * j]), s1 = V::Broadcast(roots_[2 * j + 1]);
    for (std::size_t i = 0; i < q; i += V::kWidth) {
      double *p0 = x + i, *p1 = p0 + q, *p2 = p1 + q, *p3 = p2 + q;
      const Vec x0 = V::Load(p0), x1 = V::Load(p1), x2 = V::Load(p2), x3 = V::Load(p3);
      const Vec a0 = v_.Reduce(v_.LazyAdd(x0, x1)), a1 = v_.LazyMul(v_.LazySub(x0, x1), s0);
      const Vec a2 = v_.Reduce(v_.LazyAdd(x2, x3)), a3 = v_.LazyMul(v_.LazySub(x2, x3), s1);
      V::Store(p0, v_.LazyAdd(a0, a2));
      V::Store(p2, v_.LazyMul(v_.LazySub(a0, a2), s));
      V::Store(p1, v_.Reduce(v_.LazyAdd(a1, a3)));
      V::Store(p3, v_.LazyMul(v_.LazySub(a1, a3), s));
    }
  }
  // One level on a block of 2h values, lazy as the passes above.
  void Forward2(double* x, std::size_t h, std::size_t j) const {
    const Vec s = V::Broadcast(roots_[j]);
    for (std::size_t i = 0; i < h; i += V::kWidth) {
      const Vec t = v_.LazyMul(s, V::Load(x + h + i)), lo = v_.Reduce(V::Load(x + i));
      V::Store(x + i, v_.LazyAdd(lo, t));
      V::Store(x + h + i, v_.LazySub(lo, t));
    }
  }
  void Inverse2(double* x, std::size_t h, std::size_t j) const {
    const Vec s = V::Broadcast(roots_[j]);
    for (std::size_t i = 0; i < h; i += V::kWidth) {
      const Vec lo = V::Load(x + i), hi = V::Load(x + h + i);
      V::Store(x + i, v_.Reduce(v_.LazyAdd(lo, hi)));
      V::Store(x + h + i, v_.LazyMul(v_.LazySub(lo, hi), s));
    }
  }

  // x: block j (at its depth) of n values.
  void ForwardBlock(double* x, std::size_t n, std::size_t j) const {
    if (n > kChunk) {
      Forward4(x, n / 4, j);
      for (std::size_t q = 0; q < 4; ++q) ForwardBlock(x + q * (n / 4), n / 4, 4 * j + q);
      return;
    }
    std::size_t size = n;
    for (; size >= 16; size /= 4) {
      for (std::size_t b = 0; b < n / size; ++b) Forward4(x + b * size, size / 4, j * (n / size) + b);
    }
    if (size == 8) {
      for (std::size_t b = 0; b < n / 8; ++b) Forward2(x + b * 8, 4, j * (n / 8) + b);
    }
    const std::size_t first = j * (n / 4);
    v_.ForwardTail(x, n / 4, roots_ + first, roots_ + 2 * first);
  }
  void InverseBlock(double* x, std::size_t n, std::size_t j) const {
    if (n > kChunk) {
      for (std::size_t q = 0; q < 4; ++q) InverseBlock(x + q * (n / 4), n / 4, 4 * j + q);
      Inverse4(x, n / 4, j);
      return;
    }
    const std::size_t first = j * (n / 4);
    v_.InverseTail(x, n / 4, roots_ + first, roots_ + 2 * first);
    // The forward pass went n, n/4, ... down to 16 (even log2 n) or to 32
    // and then one level at 8 (odd): the same levels, bottom up.
    std::size_t size = 16;
    if ((n & 0x5555'5555'5555'5555ull) == 0) {
      for (std::size_t b = 0; b < n / 8; ++b) Inverse2(x + b * 8, 4, j * (n / 8) + b);
      size = 32;
    }
    for (; size <= n; size *= 4) {
      for (std::size_t b = 0; b < n / size; ++b) Inverse4(x + b * size, size / 4, j * (n / size) + b);
    }
  }

  V v_;
  const double* roots_;
};

// Garner's method on residues r1 .. r4 modulo p1 > p2 > p3 > p4, all below
// 2^50 (p1 / p4 < 1.0001), as the inverse transforms leave them (below
// 5.5 p in magnitude):
//   t2 = (r2 - r1) / p1                           mod p2
//   t3 = (r3 - r1 - p1 t2) / (p1 p2)              mod p3
//   t4 = (r4 - r1 - p1 (t2 + p2 t3)) / (p1 p2 p3)  mod p4
// Each digit is brought into [0, p) once, at its end; the steps before are
// lazy (see the bounds at the top), with K the bound on |a w| / p^2 of each
// product: t2 from a difference below 6.5 p (K 6.5); t3 from p1 t2 (K 1,
// so below 0.9 p) and a difference below 7.4 p; t4 from p2 t3 (K 1) plus t2,
// below 1.9 p, times p1 (K 1.9, so below 1.3 p), and a difference below
// 7.8 p. Every K is below 18. The portable arithmetic needs its operands in
// [0, p): Add(x, 0) brings a digit of a larger prime there, and its lazy
// steps are exact.
template <class V>
void Garner(const double* const* r, std::size_t n, double* const* t, const GarnerConstants& g) {
  using Vec = typename V::Vec;
  const V v1(g.m1), v2(g.m2), v3(g.m3), v4(g.m4);
  const Vec zero = V::Broadcast(0), inv12 = V::Broadcast(g.inv12), inv123 = V::Broadcast(g.inv123),
            inv1234 = V::Broadcast(g.inv1234), p1_mod3 = V::Broadcast(g.p1_mod3), p1_mod4 = V::Broadcast(g.p1_mod4),
            p2_mod4 = V::Broadcast(g.p2_mod4);
  // Digit by digit over the whole block: each digit waits on the one
  // before through a long chain of roundings, and separate loops let the
  // processor overlap many positions' chains.
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const Vec t1 = v1.Canonical(V::Load(r[0] + i));
    V::Store(t[0] + i, t1);
    V::Store(t[1] + i, v2.Canonical(v2.LazyMul(v2.LazySub(V::Load(r[1] + i), v2.Add(t1, zero)), inv12)));
  }
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const Vec t1 = V::Load(t[0] + i), t2 = V::Load(t[1] + i);
    const Vec d3 = v3.LazySub(v3.LazySub(V::Load(r[2] + i), v3.Add(t1, zero)), v3.LazyMul(t2, p1_mod3));
    V::Store(t[2] + i, v3.Canonical(v3.LazyMul(d3, inv123)));
  }
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const Vec t1 = V::Load(t[0] + i), t2 = V::Load(t[1] + i), t3 = V::Load(t[2] + i);
    const Vec s4 = v4.LazyMul(v4.LazyAdd(v4.Add(t2, zero), v4.LazyMul(t3, p2_mod4)), p1_mod4);
    const Vec d4 = v4.LazySub(v4.LazySub(V::Load(r[3] + i), v4.Add(t1, zero)), s4);
    V::Store(t[3] + i, v4.Canonical(v4.LazyMul(d4, inv1234)));
  }
}

// The kernels of one arithmetic policy.
template <class V>
Kernels MakeKernels() {
  return {[](double* x, std::size_t n, const Modulus& m, const double* roots) { Transform<V>(m, roots).Forward(x, n); },
          [](double* x, std::size_t n, const Modulus& m, const double* roots) { Transform<V>(m, roots).Inverse(x, n); },
          [](double* a, const double* b, std::size_t n, double scale, const Modulus& m) {
            Transform<V>(m, nullptr).Pointwise(a, b, n, scale);
          },
          [](double* x, std::size_t n, double zeta, const double* low, const double* high, const Modulus& m) {
            Transform<V>(m, nullptr).ForwardThirds(x, n, zeta, low, high);
          },
          [](double* x, std::size_t n, double zeta, const double* low, const double* high, const Modulus& m) {
            Transform<V>(m, nullptr).InverseThirds(x, n, zeta, low, high);
          },
          [](double* x, std::size_t n, const double* c, const double* low, const double* high, const Modulus& m) {
            Transform<V>(m, nullptr).ForwardFifths(x, n, c, low, high);
          },
          [](double* x, std::size_t n, const double* c, const double* low, const double* high, const Modulus& m) {
            Transform<V>(m, nullptr).InverseFifths(x, n, c, low, high);
          },
          [](double* x, const double* lo, const double* hi, std::size_t n, double c50, const Modulus& m) {
            Transform<V>(m, nullptr).Reduce(x, lo, hi, n, c50);
          },
          Garner<V>};
}

}  // namespace TSIFROVID_NTT_ISA

}  // namespace convert::detail::ntt
