// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ntt.h"

#include <sys/mman.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/fork_join.h"
#include "convert/ntt_transform.h"
#include "convert/threads.h"

namespace convert::detail {

namespace ntt {

namespace {

// p = c * 3 * 2^30 + 1, the four largest such primes below 2^50, with a
// generator of each one's multiplicative group. 2^30 divides p - 1, so each
// has roots of unity of every length up to 2^30.
constexpr int kPrimeCount = 4;
constexpr std::uint64_t kPrimes[kPrimeCount] = {1125844072267777, 1125818302464001, 1125798975111169, 1125769984081921};
constexpr std::uint64_t kGenerators[kPrimeCount] = {5, 7, 11, 7};
// floor(log2(p1 p2 p3 p4)).
constexpr int kLogProduct = 199;
// A coefficient is read from at most three limbs: b + 63 <= 192 bits.
constexpr int kMaxCoefficientBits = 99;
constexpr int kMinLogLength = 4;

Modulus MakeModulus(std::uint64_t p) { return {static_cast<double>(p), 1.0 / static_cast<double>(p), p}; }

const Modulus& ModulusOf(int i) {
  static const Modulus moduli[kPrimeCount] = {MakeModulus(kPrimes[0]), MakeModulus(kPrimes[1]), MakeModulus(kPrimes[2]),
                                              MakeModulus(kPrimes[3])};
  return moduli[i];
}

// a * b mod p for a, b in [0, p).
std::uint64_t MulMod(std::uint64_t a, std::uint64_t b, const Modulus& m) {
  return static_cast<std::uint64_t>(Scalar(m).Mul(static_cast<double>(a), static_cast<double>(b)));
}

std::uint64_t PowMod(std::uint64_t base, std::uint64_t e, const Modulus& m) {
  std::uint64_t result = 1;
  for (; e != 0; e >>= 1) {
    if (e & 1) result = MulMod(result, base, m);
    base = MulMod(base, base, m);
  }
  return result;
}

std::uint64_t InvMod(std::uint64_t a, const Modulus& m) { return PowMod(a % m.bits, m.bits - 2, m); }

__extension__ typedef unsigned __int128 Wide;

// Shoup's multiplication by a constant w in [0, p): with w' = floor(w 2^64 /
// p), q = floor(a w' / 2^64) falls short of floor(a w / p) by at most 1 for
// any a < 2^64, so a w - q p, computed modulo 2^64, is in [0, 2p).
struct ShoupConstant {
  std::uint64_t w = 0, shoup = 0, p = 1;
  ShoupConstant() = default;
  ShoupConstant(std::uint64_t value, std::uint64_t prime)
      : w(value), shoup(static_cast<std::uint64_t>((static_cast<Wide>(value) << 64) / prime)), p(prime) {}
  // a * w mod p, for any a.
  std::uint64_t Times(std::uint64_t a) const {
    const auto q = static_cast<std::uint64_t>((static_cast<Wide>(a) * shoup) >> 64);
    const std::uint64_t r = a * w - q * p;
    return r >= p ? r - p : r;
  }
};

// The root tables of the four primes, for lengths up to 2 * size: entry j
// is w^bitrev(j), w a primitive root of unity of order 2^30 (see
// ntt_transform.h). A longer table replaces a shorter one; products in
// flight keep the one they started with.
struct RootTables {
  std::size_t size = 0;
  std::vector<double> roots[kPrimeCount];
};

std::shared_ptr<const RootTables> Roots(std::size_t size) {
  static std::mutex mutex;
  static std::shared_ptr<const RootTables> current;
  std::lock_guard lock(mutex);
  if (current && current->size >= size) return current;
  auto tables = std::make_shared<RootTables>();
  tables->size = size;
  for (int i = 0; i < kPrimeCount; ++i) {
    const Modulus& m = ModulusOf(i);
    std::vector<double>& r = tables->roots[i];
    r.resize(size);
    r[0] = 1;
    // Entries [h, 2h) are entries [0, h) times a primitive root of order 4h.
    for (std::size_t h = 1; h < size; h *= 2) {
      const std::uint64_t step = PowMod(kGenerators[i], (m.bits - 1) / (4 * h), m);
      for (std::size_t k = 0; k < h; ++k) {
        r[h + k] = static_cast<double>(MulMod(static_cast<std::uint64_t>(r[k]), step, m));
      }
    }
  }
  current = tables;
  return current;
}

// Residues are below 2^50: through the signed conversions, which baseline
// x86-64 does in one instruction (the unsigned ones take several).
double ToDouble(std::uint64_t r) { return static_cast<double>(static_cast<std::int64_t>(r)); }
std::uint64_t ToInteger(double r) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(r)); }

// One operand's bits and how they are cut.
struct Operand {
  const mp_limb_t* limbs;
  std::size_t size;
  std::size_t coefficients;

  mp_limb_t Limb(std::size_t i) const { return i < size ? limbs[i] : 0; }
};

// Scratch of n doubles, not zeroed. Large blocks ask for transparent huge
// pages: a fresh block of small pages costs a page fault per 4 KiB on first
// touch, which measured here as much as the transforms themselves.
struct FreeScratch {
  void operator()(double* x) const { std::free(x); }
};
using Scratch = std::unique_ptr<double[], FreeScratch>;

Scratch AllocateScratch(std::size_t n) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::size_t bytes = n * sizeof(double);
  void* block;
  if (bytes >= 2 * kHugePage) {
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    block = std::aligned_alloc(kHugePage, bytes);
    if (block != nullptr) madvise(block, bytes, MADV_HUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  if (block == nullptr) throw std::bad_alloc();
  return Scratch(static_cast<double*>(block));
}

// Length (3 if thirds, else 1) * 2^log_part.
struct Plan {
  int log_part = 0;
  bool thirds = false;
  int bits = 0;  // per coefficient

  std::size_t Part() const { return std::size_t{1} << log_part; }
  std::size_t Length() const { return (thirds ? 3 : 1) * Part(); }
};

std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The shortest length, 2^k or 3 * 2^k, and for it the fewest bits per
// coefficient, that keeps the product's coefficients below the primes'
// product and the convolution from wrapping; log_part 0 when there is none.
Plan ChoosePlan(std::size_t an, std::size_t bn) {
  const std::size_t abits = 64 * an, bbits = 64 * bn;
  for (int lg = kMinLogLength; lg <= kMaxLogLength; ++lg) {
    // 2^lg, then 3 * 2^(lg - 1) where its parts are long enough to twist.
    for (const Plan candidate : {Plan{lg, false, 0}, Plan{lg - 1, true, 0}}) {
      if (candidate.thirds && candidate.Part() < std::max<std::size_t>(16, kTwistBlock)) continue;
      const std::size_t length = candidate.Length();
      std::size_t b = std::max<std::size_t>(1, (abits + bbits) / (length + 1));
      while (b <= kMaxCoefficientBits && CeilDiv(abits, b) + CeilDiv(bbits, b) - 1 > length) ++b;
      if (b > kMaxCoefficientBits) continue;
      const std::size_t terms = std::min(CeilDiv(abits, b), CeilDiv(bbits, b));
      if (2 * static_cast<int>(b) + static_cast<int>(std::bit_width(terms - 1)) <= kLogProduct) {
        return {candidate.log_part, candidate.thirds, static_cast<int>(b)};
      }
    }
  }
  return {};
}

// v^i = low[i % kTwistBlock] * high[i / kTwistBlock] for one prime and
// length 3n: v a primitive root of order 3n, z = v^n; high_inverse holds
// high times z^-1 (see Transform::InverseThirds).
struct Twist {
  std::uint64_t zeta = 0;
  std::vector<double> low, high, high_inverse;

  // n = 0: no twist (a power-of-two length).
  Twist(std::size_t n, int prime) {
    if (n == 0) return;
    low.resize(kTwistBlock);
    high.resize(n / kTwistBlock);
    high_inverse.resize(n / kTwistBlock);
    const Modulus& m = ModulusOf(prime);
    const std::uint64_t v = PowMod(kGenerators[prime], (m.bits - 1) / (3 * n), m);
    zeta = PowMod(v, n, m);
    const std::uint64_t zeta_inverse = InvMod(zeta, m), step = PowMod(v, kTwistBlock, m);
    std::uint64_t w = 1;
    for (double& entry : low) entry = static_cast<double>(std::exchange(w, MulMod(w, v, m)));
    w = 1;
    for (std::size_t h = 0; h < high.size(); ++h) {
      high[h] = static_cast<double>(w);
      high_inverse[h] = static_cast<double>(MulMod(w, zeta_inverse, m));
      w = MulMod(w, step, m);
    }
  }
};

// The operand's coefficients modulo one prime into x[0 .. length), zeros
// after them. A coefficient hi 2^64 + lo is reduced as hi (2^64 mod p) + lo
// (1 mod p), two Shoup products below 3p together.
void Split(const Operand& a, int bits, std::uint64_t p, double* x, std::size_t length) {
  const ShoupConstant one(1, p), high(static_cast<std::uint64_t>((Wide{1} << 64) % p), p);
  for (std::size_t j = 0; j < a.coefficients; ++j) {
    const std::size_t at = j * static_cast<std::size_t>(bits), w = at / 64;
    const unsigned shift = at % 64;
    const bool inside = w + 2 < a.size;
    const mp_limb_t l0 = inside ? a.limbs[w] : a.Limb(w), l1 = inside ? a.limbs[w + 1] : a.Limb(w + 1),
                    l2 = inside ? a.limbs[w + 2] : a.Limb(w + 2);
    std::uint64_t lo = shift ? (l0 >> shift) | (l1 << (64 - shift)) : l0;
    std::uint64_t hi = shift ? (l1 >> shift) | (l2 << (64 - shift)) : l1;
    if (bits < 64) {
      lo &= (std::uint64_t{1} << bits) - 1;
      hi = 0;
    } else {
      hi &= bits == 64 ? 0 : (std::uint64_t{1} << (bits - 64)) - 1;
    }
    std::uint64_t r = one.Times(lo) + high.Times(hi);
    if (r >= p) r -= p;
    if (r >= p) r -= p;
    x[j] = ToDouble(r);
  }
  std::fill(x + a.coefficients, x + length, 0.0);
}

// Garner's constants: x = t1 + p1 (t2 + p2 (t3 + p3 t4)), each t_i in
// [0, p_i), from the residues r_i.
struct Garner {
  ShoupConstant inv12, inv123, inv1234;  // inverses of p1, p1 p2, p1 p2 p3
  ShoupConstant p1_mod3, p1_mod4, p2_mod4;
  Garner() {
    const Modulus &m2 = ModulusOf(1), &m3 = ModulusOf(2), &m4 = ModulusOf(3);
    inv12 = {InvMod(kPrimes[0], m2), m2.bits};
    inv123 = {InvMod(MulMod(kPrimes[0] % m3.bits, kPrimes[1] % m3.bits, m3), m3), m3.bits};
    inv1234 = {InvMod(MulMod(MulMod(kPrimes[0] % m4.bits, kPrimes[1] % m4.bits, m4), kPrimes[2] % m4.bits, m4), m4),
               m4.bits};
    p1_mod3 = {kPrimes[0] % m3.bits, m3.bits};
    p1_mod4 = {kPrimes[0] % m4.bits, m4.bits};
    p2_mod4 = {kPrimes[1] % m4.bits, m4.bits};
  }
};

// v[0 .. n] = v[0 .. n) * f + t.
void MulAddLimb(std::uint64_t* v, int n, std::uint64_t f, std::uint64_t t) {
  Wide carry = t;
  for (int i = 0; i < n; ++i) {
    carry += static_cast<Wide>(v[i]) * f;
    v[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  v[n] = static_cast<std::uint64_t>(carry);
}

// The product's coefficients [first, last) from the four inverse
// transforms, added into r[0 .. end) at their bit offsets; returns the carry
// out of r[end - 1]. `end` must reach past the five limbs the last
// coefficient touches, or be the product's size: each coefficient shifted is
// at most the product, so no limb past it is ever non-zero.
std::uint64_t Reconstruct(double* const* residues, std::size_t part, int bits, std::size_t first, std::size_t last,
                          mp_limb_t* r, std::size_t end) {
  static const Garner g;
  const std::size_t mask = part - 1;
  for (std::size_t j = first; j < last; ++j) {
    // Each part holds its coefficients reversed (see ntt_transform.h).
    const std::size_t at = (j & ~mask) + ((part - j) & mask);
    const std::uint64_t r1 = ToInteger(residues[0][at]), r2 = ToInteger(residues[1][at]),
                        r3 = ToInteger(residues[2][at]), r4 = ToInteger(residues[3][at]);
    // Each difference is made positive by adding a multiple of the prime
    // above what it subtracts; Times takes any 64-bit value.
    const std::uint64_t p2 = kPrimes[1], p3 = kPrimes[2], p4 = kPrimes[3];
    const std::uint64_t t1 = r1;
    const std::uint64_t t2 = g.inv12.Times(r2 + 2 * p2 - t1);
    const std::uint64_t t3 = g.inv123.Times(r3 + 3 * p3 - (t1 + g.p1_mod3.Times(t2)));
    const std::uint64_t t4 = g.inv1234.Times(r4 + 3 * p4 - (t1 + g.p1_mod4.Times(t2 + g.p2_mod4.Times(t3))));
    std::uint64_t x[5] = {t4, 0, 0, 0, 0};
    MulAddLimb(x, 1, kPrimes[2], t3);
    MulAddLimb(x, 2, kPrimes[1], t2);
    MulAddLimb(x, 3, kPrimes[0], t1);
    // x[0 .. 4) shifted into five limbs.
    const std::size_t offset = j * static_cast<std::size_t>(bits), w = offset / 64;
    const unsigned shift = offset % 64;
    if (shift != 0) {
      for (int i = 4; i > 0; --i) x[i] = (x[i] << shift) | (x[i - 1] >> (64 - shift));
      x[0] <<= shift;
    }
    std::uint64_t carry = 0;
    std::size_t i = w;
    for (int k = 0; k < 5 && i < end; ++k, ++i) {
      const Wide sum = static_cast<Wide>(r[i]) + x[k] + carry;
      r[i] = static_cast<std::uint64_t>(sum);
      carry = static_cast<std::uint64_t>(sum >> 64);
    }
    for (; carry != 0 && i < end; ++i) carry = ++r[i] == 0;
    if (carry != 0) return carry;
  }
  return 0;
}

const Kernels kPortable = MakeKernels<Scalar>();

std::atomic<NttPath> g_path{NttPath::kAuto};

const Kernels& ChosenKernels() {
#ifdef TSIFROVID_NTT_AVX2
  if (g_path.load(std::memory_order_relaxed) != NttPath::kPortable && NttVectorAvailable()) return VectorKernels();
#endif
  return kPortable;
}

// f(i) for i < n on the arena's threads. oneTBB starts its threads on first
// use and reports a failed pthread_create (no address space left for a
// stack, under an address-space limit) as std::runtime_error; that is a
// lack of memory, and is reported as one.
template <class F>
void InParallel(std::size_t n, const F& f) {
  // One conversion thread means the calling thread alone: outside the
  // tree's arena, oneTBB would start its own workers.
  if (ConversionThreads() <= 1) {
    for (std::size_t i = 0; i < n; ++i) f(i);
    return;
  }
#ifdef TSIFROVID_TSAN
  // ThreadSanitizer cannot follow parallel_for's own hand-offs inside
  // oneTBB (Debian's library is not built for it, and the body copies it
  // makes are not ours to mark), so under it the pieces run in turn; the
  // tree's own forks stay parallel and checked (fork_join.h).
  for (std::size_t i = 0; i < n; ++i) f(i);
#else
  try {
    tbb::parallel_for(std::size_t{0}, n, f);
  } catch (const std::runtime_error&) {
    throw std::bad_alloc();
  }
#endif
}

// Products with at least this many transform points spread their primes
// over the arena's threads.
constexpr std::size_t kParallelLength = std::size_t{1} << 15;

}  // namespace

}  // namespace ntt

bool NttVectorAvailable() {
#ifdef TSIFROVID_NTT_AVX2
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
#else
  return false;
#endif
}

void SetNttPath(NttPath path) { ntt::g_path.store(path, std::memory_order_relaxed); }

std::size_t NttLength(std::size_t an, std::size_t bn) {
  const ntt::Plan plan = ntt::ChoosePlan(an, bn);
  return plan.log_part == 0 ? 0 : plan.Length();
}

void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn) {
  using namespace ntt;
  const Plan plan = ChoosePlan(an, bn);
  const std::size_t length = plan.Length(), part = plan.Part();
  const auto bits = static_cast<std::size_t>(plan.bits);
  const Operand x{a, an, CeilDiv(64 * an, bits)}, y{b, bn, CeilDiv(64 * bn, bits)};
  const bool square = a == b && an == bn;
  const Kernels& kernels = ChosenKernels();
  const std::shared_ptr<const RootTables> tables = Roots(part / 2);

  // Every buffer is written whole before it is read: no zeroing. Fresh pages
  // cost the kernel's clearing (a quarter of the time at 2^20 limbs), and
  // the allocator hands blocks of a few hundred KiB back to the kernel on
  // every free: a product shorter than kParallelLength, which runs on the
  // calling thread alone and never waits, takes all its buffers from one
  // block kept per thread (at most 1.3 MB); a longer one allocates its
  // residues, and one buffer per thread for the second operand, reused
  // from prime to prime.
  const bool serial = length < kParallelLength;
  double* residues[kPrimeCount];
  Scratch owned[kPrimeCount];
  double* serial_other = nullptr;
  if (serial) {
    thread_local std::vector<double> block;
    if (block.size() < (kPrimeCount + 1) * length) block.resize((kPrimeCount + 1) * length);
    for (int i = 0; i < kPrimeCount; ++i) residues[i] = block.data() + i * length;
    serial_other = block.data() + kPrimeCount * length;
  } else {
    for (int i = 0; i < kPrimeCount; ++i) residues[i] = (owned[i] = AllocateScratch(length)).get();
  }
  tbb::enumerable_thread_specific<Scratch> others;
  auto convolve = [&](int i) {
    const Modulus& m = ModulusOf(i);
    const double* roots = tables->roots[i].data();
    const Twist twist(plan.thirds ? part : 0, i);
    auto forward = [&](const Operand& operand, double* values) {
      Split(operand, plan.bits, m.bits, values, length);
      if (plan.thirds) {
        kernels.forward_thirds(values, part, static_cast<double>(twist.zeta), twist.low.data(), twist.high.data(), m);
      }
      for (std::size_t at = 0; at < length; at += part) kernels.forward(values + at, part, m, roots);
    };
    double* out = residues[i];
    forward(x, out);
    const double scale = static_cast<double>(InvMod(length, m));
    if (square) {
      kernels.pointwise(out, out, length, scale, m);
    } else {
      double* other = serial_other;
      if (!serial) {
        Scratch& own = others.local();
        if (!own) own = AllocateScratch(length);
        other = own.get();
      }
      forward(y, other);
      kernels.pointwise(out, other, length, scale, m);
    }
    for (std::size_t at = 0; at < length; at += part) kernels.inverse(out + at, part, m, roots);
    if (plan.thirds) {
      out[part] = static_cast<double>(MulMod(static_cast<std::uint64_t>(out[part]), twist.zeta, m));
      out[2 * part] =
          static_cast<double>(MulMod(static_cast<std::uint64_t>(out[2 * part]), MulMod(twist.zeta, twist.zeta, m), m));
      kernels.inverse_thirds(out, part, static_cast<double>(twist.zeta), twist.low.data(), twist.high_inverse.data(),
                             m);
    }
  };
  if (!serial) {
    InParallel(kPrimeCount, [&](std::size_t i) { convolve(static_cast<int>(i)); });
  } else {
    for (int i = 0; i < kPrimeCount; ++i) convolve(i);
  }

  const std::size_t rn = an + bn, count = x.coefficients + y.coefficients - 1;
  std::fill(r, r + rn, mp_limb_t{0});
  if (serial) {
    Reconstruct(residues, part, plan.bits, 0, count, r, rn);
    return;
  }
  // By ranges of coefficients on the arena's threads: first the even
  // ranges, then the odd ones, so that no two ranges at once touch the
  // same limbs; a carry out of a range's limbs is added at the end.
  constexpr std::size_t kRange = std::size_t{1} << 14;
  const std::size_t ranges = CeilDiv(count, kRange);
  std::vector<std::uint64_t> carries(ranges);
  auto reach = [&](std::size_t range) {
    const std::size_t last = std::min(count, (range + 1) * kRange);
    return std::min(rn, (last - 1) * bits / 64 + 5);
  };
  for (const std::size_t parity : {0, 1}) {
    InParallel((ranges + 1 - parity) / 2, [&](std::size_t h) {
      const std::size_t range = 2 * h + parity;
      carries[range] = Reconstruct(residues, part, plan.bits, range * kRange, std::min(count, (range + 1) * kRange), r,
                                   reach(range));
    });
  }
  for (std::size_t range = 0; range < ranges; ++range) {
    const std::size_t from = reach(range);
    if (carries[range] != 0) mpn_add_1(r + from, r + from, static_cast<mp_size_t>(rn - from), 1);
  }
}

}  // namespace convert::detail
