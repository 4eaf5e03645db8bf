// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ntt.h"

#include <pthread.h>
#include <sys/mman.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/fork_join.h"
#include "convert/huge_pages.h"
#include "convert/ntt_transform.h"
#include "convert/threads.h"

namespace convert::detail {

namespace ntt {

namespace {

// p = c * 15 * 2^27 + 1, the four largest such primes below 2^50, with a
// generator of each one's multiplicative group. 15 * 2^27 divides p - 1, so
// each has roots of unity of every length 2^k, 3 * 2^k and 5 * 2^k up to
// 2^27 (and more).
constexpr int kPrimeCount = 4;
constexpr std::uint64_t kPrimes[kPrimeCount] = {1125896819834881, 1125892793303041, 1125860581048321, 1125856554516481};
constexpr std::uint64_t kGenerators[kPrimeCount] = {14, 17, 14, 17};
// floor(log2(p1 p2 p3 p4)).
constexpr int kLogProduct = 199;
// A coefficient is read from at most three limbs: b + 63 <= 192 bits.
constexpr int kMaxCoefficientBits = 99;
// Garner's digits are below 2^50: from 50 bits per coefficient, one
// coefficient's digits never reach the next one's (Reconstruct).
constexpr int kMinCoefficientBits = 50;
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

// The root tables of the four primes, for lengths up to 2 * size: entry j
// is w^bitrev(j), w a primitive root of unity of order 2^27 (see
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

constexpr std::size_t kPage = 4096;

// Scratch blocks are mapped from the kernel directly, not through malloc:
// freeing a block that malloc had mapped raises malloc's own threshold for
// mapping, after which the program's other large allocations (a copy of a
// long number) come from its heap instead and stay there once freed.
// Blocks of half a huge page or more are rounded up to whole 2 MiB pages,
// aligned to them and asked for transparent huge pages: the first touch of
// a 4 KiB page costs about 14 us on these machines (a 2 MiB page about 190
// us), which made page faults a third of a conversion's time at 10 million
// digits.

// The size a block of at least `bytes` is mapped with.
std::size_t BlockBytes(std::size_t bytes) {
  const std::size_t unit = bytes >= kHugePageBytes / 2 ? kHugePageBytes : kPage;
  return (bytes + unit - 1) / unit * unit;
}

// A mapped block of `bytes` (from BlockBytes), or nullptr.
void* MapBlock(std::size_t bytes) {
  const std::size_t align = bytes >= kHugePageBytes / 2 ? kHugePageBytes : kPage;
  const std::size_t span = bytes + align - kPage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + align - 1) / align * align;
  // What lies outside the aligned block goes back at once.
  if (aligned > start) munmap(raw, aligned - start);
  if (start + span > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), start + span - aligned - bytes);
  if (align == kHugePageBytes) madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBlock(void* block, std::size_t bytes) { munmap(block, bytes); }

// Scratch blocks of finished products are kept for the next ones: a fresh
// block costs a page fault and the kernel's clearing of every page on first
// touch, which measured here as a sixth of a product's time at 2^20 limbs.
// A request takes the smallest kept block that is large enough and at most
// twice its size; when none is, every kept block is freed before a new one
// is mapped, so the blocks mapped at once never exceed twice what products
// had in use at once. (Handing the root's block to a product half its size
// on one thread made the other thread map one more: 50 MB more at the
// peak of the largest known prime's conversion.)
class ScratchPool {
 public:
  // Never destroyed: a product that ends while the program exits still
  // has a pool to give its blocks to.
  static ScratchPool& Instance() {
    static ScratchPool* const pool = new ScratchPool;
    return *pool;
  }
  // A kept block of at least `bytes` (its size into `bytes`), or nullptr
  // (and then none is kept).
  void* Take(std::size_t& bytes) {
    std::vector<Block> dropped;
    {
      std::lock_guard lock(mutex_);
      auto best = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->bytes >= bytes && (best == kept_.end() || it->bytes < best->bytes)) best = it;
      }
      if (best != kept_.end() && best->bytes <= 2 * bytes) {
        void* block = best->block;
        bytes = best->bytes;
        kept_.erase(best);
        return block;
      }
      dropped.swap(kept_);
    }
    for (const Block& b : dropped) FreeBlock(b.block, b.bytes);
    return nullptr;
  }
  void Give(void* block, std::size_t bytes) {
    try {
      std::lock_guard lock(mutex_);
      kept_.push_back({block, bytes});
      return;
    } catch (const std::bad_alloc&) {
    }
    FreeBlock(block, bytes);
  }
  void Clear() {
    std::vector<Block> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(kept_);
    }
    for (const Block& b : dropped) FreeBlock(b.block, b.bytes);
  }

 private:
  struct Block {
    void* block;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Block> kept_;
};

// Scratch of n doubles, not zeroed, back to the pool when released.
struct ReturnScratch {
  std::size_t bytes = 0;
  void operator()(double* x) const { ScratchPool::Instance().Give(x, bytes); }
};
using Scratch = std::unique_ptr<double[], ReturnScratch>;

Scratch AllocateScratch(std::size_t n) {
  std::size_t bytes = BlockBytes(n * sizeof(double));
  void* block = ScratchPool::Instance().Take(bytes);
  if (block == nullptr) {
    block = MapBlock(bytes);
    if (block == nullptr) throw std::bad_alloc();
  }
  return Scratch(static_cast<double*>(block), ReturnScratch{bytes});
}

// The block a thread keeps for its short products, at most 2 MiB: a fresh
// block costs a page fault for every page on every product. It is held
// through a pthread key, whose destructor frees it when the thread ends,
// rather than by a thread_local object with a destructor: glibc registers
// such a destructor on the object's first use and aborts the program when
// that registration finds no memory.
struct KeptBlock {
  double* data;
  std::size_t bytes;
};
thread_local KeptBlock t_kept{nullptr, 0};

void FreeKept(void* kept) {
  auto* block = static_cast<KeptBlock*>(kept);
  FreeBlock(block->data, block->bytes);
  *block = {nullptr, 0};
}

const pthread_key_t* KeptKey() {
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, FreeKept) == 0;
  return made ? &key : nullptr;
}

// At least n doubles, not zeroed: this thread's kept block, grown when
// short. Where the thread cannot keep one (no key to be had), a block held
// by `owned` for this product.
double* ThreadBlock(std::size_t n, Scratch& owned) {
  const std::size_t bytes = BlockBytes(n * sizeof(double));
  if (t_kept.bytes >= bytes) return t_kept.data;
  void* block = MapBlock(bytes);
  if (block == nullptr) throw std::bad_alloc();
  const pthread_key_t* key = KeptKey();
  if (t_kept.data != nullptr) {
    FreeBlock(t_kept.data, t_kept.bytes);
  } else if (key == nullptr || pthread_setspecific(*key, &t_kept) != 0) {
    owned = Scratch(static_cast<double*>(block), ReturnScratch{bytes});
    return owned.get();
  }
  t_kept = {static_cast<double*>(block), bytes};
  return t_kept.data;
}

// Length radix * 2^log_part: radix 1, or 3 or 5 for a first step that
// cuts the transform into that many parts of 2^log_part.
struct Plan {
  int log_part = 0;
  int radix = 1;
  int bits = 0;  // per coefficient

  std::size_t Part() const { return std::size_t{1} << log_part; }
  std::size_t Length() const { return static_cast<std::size_t>(radix) * Part(); }
};

// The lengths from 2^lg up to 2^(lg + 1), shortest first: 2^lg, 5 * 2^(lg -
// 2), 3 * 2^(lg - 1).
std::array<Plan, 3> Candidates(int lg) { return {Plan{lg, 1, 0}, Plan{lg - 2, 5, 0}, Plan{lg - 1, 3, 0}}; }

// Whether a plan's parts are long enough for its twist.
bool Twistable(const Plan& plan) { return plan.radix == 1 || plan.Part() >= std::max<std::size_t>(16, kTwistBlock); }

std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The shortest length, 2^k, 3 * 2^k or 5 * 2^k, and for it the fewest bits
// per coefficient (at least kMinCoefficientBits), that keeps the product's
// coefficients below the primes' product and the convolution from
// wrapping; log_part 0 when there is none.
Plan ChoosePlan(std::size_t an, std::size_t bn) {
  const std::size_t abits = 64 * an, bbits = 64 * bn;
  for (int lg = kMinLogLength; lg <= kMaxLogLength; ++lg) {
    for (const Plan candidate : Candidates(lg)) {
      if (!Twistable(candidate)) continue;
      const std::size_t length = candidate.Length();
      std::size_t b = std::max<std::size_t>(kMinCoefficientBits, (abits + bbits) / (length + 1));
      while (b <= kMaxCoefficientBits && CeilDiv(abits, b) + CeilDiv(bbits, b) - 1 > length) ++b;
      if (b > kMaxCoefficientBits) continue;
      const std::size_t terms = std::min(CeilDiv(abits, b), CeilDiv(bbits, b));
      if (2 * static_cast<int>(b) + static_cast<int>(std::bit_width(terms - 1)) <= kLogProduct) {
        return {candidate.log_part, candidate.radix, static_cast<int>(b)};
      }
    }
  }
  return {};
}

// For a product modulo 2^N - 1 with N >= n: the shortest length L, and for
// it the fewest bits b (at least kMinCoefficientBits), with L b >= n and
// the cyclic convolution's coefficients (at most L terms each) below the
// primes' product; N = L b.
Plan ChooseCyclicPlan(std::size_t n) {
  for (int lg = kMinLogLength; lg <= kMaxLogLength; ++lg) {
    for (const Plan candidate : Candidates(lg)) {
      if (!Twistable(candidate)) continue;
      const std::size_t length = candidate.Length(), b = std::max<std::size_t>(kMinCoefficientBits, CeilDiv(n, length));
      if (b <= kMaxCoefficientBits &&
          2 * static_cast<int>(b) + static_cast<int>(std::bit_width(length - 1)) <= kLogProduct) {
        return {candidate.log_part, candidate.radix, static_cast<int>(b)};
      }
    }
  }
  return {};
}

// The constants of the five-point transform for a primitive fifth root of
// unity z (see Transform::Transform5): mu = -1/4, nu = (z + z^4 - z^2 -
// z^3) / 4, beta - delta = (z - z^4 - z^2 + z^3) / 2, beta + delta = (z -
// z^4 + z^2 - z^3) / 2, delta = (z^2 - z^3) / 2, modulo p.
std::array<double, 5> Dft5Constants(std::uint64_t z, const Modulus& m) {
  const std::uint64_t p = m.bits, half = (p + 1) / 2, quarter = MulMod(half, half, m);
  const std::uint64_t z2 = MulMod(z, z, m), z3 = MulMod(z2, z, m), z4 = MulMod(z2, z2, m);
  // a + b - c - d modulo p, for a, b, c, d < p.
  auto sum = [p](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return (a + b + 2 * p - c - d) % p;
  };
  return {static_cast<double>(p - quarter), static_cast<double>(MulMod(sum(z, z4, z2, z3), quarter, m)),
          static_cast<double>(MulMod(sum(z, z3, z4, z2), half, m)),
          static_cast<double>(MulMod(sum(z, z2, z4, z3), half, m)),
          static_cast<double>(MulMod(sum(z2, 0, z3, 0), half, m))};
}

// For one prime and length radix * n, v a primitive root of order radix *
// n and z = v^n: v^(t i) = low[t - 1][i % kTwistBlock] * high[t - 1][i /
// kTwistBlock] for t = 1 .. radix - 1, each table row after row;
// high_inverse holds high[t - 1] times z^-t (see Transform::InverseThirds
// and InverseFifths). For radix 5, the five-point transform's constants
// for z and for z^-1.
struct Twist {
  std::uint64_t zeta = 0;
  std::vector<double> low, high, high_inverse;
  std::array<double, 5> forward5{}, inverse5{};

  // Radix 1: no twist (a power-of-two length).
  Twist(std::size_t n, int radix, int prime) {
    if (radix == 1) return;
    const int powers = radix - 1;
    const std::size_t blocks = n / kTwistBlock;
    low.resize(powers * kTwistBlock);
    high.resize(powers * blocks);
    high_inverse.resize(powers * blocks);
    const Modulus& m = ModulusOf(prime);
    const std::uint64_t v = PowMod(kGenerators[prime], (m.bits - 1) / (static_cast<std::uint64_t>(radix) * n), m);
    zeta = PowMod(v, n, m);
    const std::uint64_t zeta_inverse = InvMod(zeta, m);
    if (radix == 5) {
      forward5 = Dft5Constants(zeta, m);
      inverse5 = Dft5Constants(zeta_inverse, m);
    }
    for (int t = 1; t <= powers; ++t) {
      const std::uint64_t vt = PowMod(v, t, m), step = PowMod(vt, kTwistBlock, m), unzeta = PowMod(zeta_inverse, t, m);
      double* const low_row = low.data() + (t - 1) * kTwistBlock;
      std::uint64_t w = 1;
      for (std::size_t l = 0; l < kTwistBlock; ++l)
        low_row[l] = static_cast<double>(std::exchange(w, MulMod(w, vt, m)));
      w = 1;
      for (std::size_t h = 0; h < blocks; ++h) {
        high[(t - 1) * blocks + h] = static_cast<double>(w);
        high_inverse[(t - 1) * blocks + h] = static_cast<double>(MulMod(w, unzeta, m));
        w = MulMod(w, step, m);
      }
    }
  }
};

// What a transform length needs besides the roots: each prime's twist
// (none for a power of two) and 1 / L modulo it.
struct LengthTables {
  std::vector<Twist> twists;
  double scale[kPrimeCount];

  explicit LengthTables(const Plan& plan) {
    for (int i = 0; i < kPrimeCount; ++i) {
      twists.emplace_back(plan.Part(), plan.radix, i);
      scale[i] = static_cast<double>(InvMod(plan.Length(), ModulusOf(i)));
    }
  }
};

// The tables of a short length, made once: for products of a few thousand
// limbs, making them took a tenth of the time. Long lengths make theirs per
// product, where that costs little, so that their larger tables are not
// held after them.
std::shared_ptr<const LengthTables> LengthTablesFor(const Plan& plan) {
  static std::mutex mutex;
  static std::map<std::size_t, std::shared_ptr<const LengthTables>> kept;
  std::lock_guard lock(mutex);
  std::shared_ptr<const LengthTables>& tables = kept[plan.Length()];
  if (!tables) tables = std::make_shared<const LengthTables>(plan);
  return tables;
}

// Coefficients are cut this many at a time into two small arrays, then
// reduced by the kernels.
constexpr std::size_t kSplitBlock = 256;

// Positions [first, last) of the operand's coefficients modulo primes
// `prime` .. `prime` + count - 1 into out[0 .. count), zeros past the
// coefficients; first and last are multiples of 4. A coefficient v (at most
// 99 bits) is cut once as v = lo + 2^50 hi, both exact in doubles, and
// reduced for each prime as lo + hi (2^50 mod p).
//
// On a little-endian machine the limbs are a string of bytes, low first,
// and a field of at most 57 bits lies inside the eight bytes from the one
// holding its first bit: lo (50 bits) and hi (at most 49) are each one
// unaligned load, a shift and a mask. The last few coefficients, whose loads
// would pass the limbs' end, are read limb by limb.
void Split(const Operand& a, int bits, const Kernels& kernels, int prime, int count, double* const* out,
           std::size_t first, std::size_t last) {
  alignas(32) double lo[kSplitBlock], hi[kSplitBlock];
  const Wide mask = (Wide{1} << bits) - 1;
  constexpr std::uint64_t kLow50 = (std::uint64_t{1} << 50) - 1;
  const std::uint64_t high_mask = (std::uint64_t{1} << (bits - 50)) - 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(a.limbs);
  // Bytes that may be loaded eight at a time; none on other byte orders.
  const std::size_t loadable = std::endian::native == std::endian::little ? 8 * a.size : 0;
  auto field = [bytes](std::size_t at, std::uint64_t field_mask) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at / 8, sizeof word);
    return (word >> (at % 8)) & field_mask;
  };
  const std::size_t end = std::min(last, CeilDiv(a.coefficients, 4) * 4);
  for (std::size_t from = first; from < end; from += kSplitBlock) {
    const std::size_t n = std::min(kSplitBlock, end - from);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t at = (from + k) * static_cast<std::size_t>(bits);
      if ((at + 50) / 8 + 8 <= loadable) {
        lo[k] = ToDouble(field(at, kLow50));
        hi[k] = ToDouble(field(at + 50, high_mask));
        continue;
      }
      const std::size_t w = at / 64;
      const unsigned shift = at % 64;
      Wide v = ((static_cast<Wide>(a.Limb(w + 1)) << 64) | a.Limb(w)) >> shift;
      if (shift != 0) v |= static_cast<Wide>(a.Limb(w + 2)) << (128 - shift);
      v &= mask;
      lo[k] = ToDouble(static_cast<std::uint64_t>(v) & kLow50);
      hi[k] = ToDouble(static_cast<std::uint64_t>(v >> 50));
    }
    for (int i = 0; i < count; ++i) {
      const Modulus& m = ModulusOf(prime + i);
      kernels.reduce(out[i] + from, lo, hi, n, ToDouble((std::uint64_t{1} << 50) % m.bits), m);
    }
  }
  for (int i = 0; i < count; ++i) std::fill(out[i] + std::max(first, end), out[i] + last, 0.0);
}

const GarnerConstants& Constants() {
  static const GarnerConstants g = [] {
    const Modulus &m2 = ModulusOf(1), &m3 = ModulusOf(2), &m4 = ModulusOf(3);
    const std::uint64_t p1 = kPrimes[0], p2 = kPrimes[1], p3 = kPrimes[2];
    return GarnerConstants{
        ModulusOf(0),
        m2,
        m3,
        m4,
        ToDouble(InvMod(p1 % m2.bits, m2)),
        ToDouble(InvMod(MulMod(p1 % m3.bits, p2 % m3.bits, m3), m3)),
        ToDouble(InvMod(MulMod(MulMod(p1 % m4.bits, p2 % m4.bits, m4), p3 % m4.bits, m4), m4)),
        ToDouble(p1 % m3.bits),
        ToDouble(p1 % m4.bits),
        ToDouble(p2 % m4.bits),
    };
  }();
  return g;
}

// Garner's digits are made this many positions at a time.
constexpr std::size_t kGarnerBlock = 256;
// Limbs a range of coefficients may write past the ones it owns.
constexpr int kSpill = 5;
// Coefficients are summed this many at a time: their offsets j * b span
// exactly b limbs, so every group starts on a limb.
constexpr std::size_t kGroup = 64;

// The product's coefficients [first, last) from the four inverse
// transforms, summed at their bit offsets j * b less origin * b; origin and
// first are multiples of kGroup, origin <= first. Limbs from the first
// coefficient's one to `end` are stored in r (those the range does not
// reach as zeros); the limbs past `end` that the sum reaches go to
// spill[0 .. kSpill), for the caller to add.
//
// A coefficient is x = t1 + p1 (t2 + p2 (t3 + p3 t4)) in Garner's digits
// t_k < 2^50, and the sum is linear in them: over a group of 64
// coefficients, each digit is packed at its offset into a stream of b limbs
// (b >= 50, so the digits never overlap and are placed with an or), and the
// streams are joined by Horner's rule in three passes of mpn_addmul_1. That
// costs about a third of joining each coefficient into four limbs and
// adding it at an arbitrary shift. A group's sum is below 2^(63 b + 201),
// so b + 3 limbs; the sum of the groups before it reaches at most 3 limbs
// into it (below 2^(200 - b) there).
void Reconstruct(const Kernels& kernels, double* const* residues, std::size_t part, int bits, std::size_t origin,
                 std::size_t first, std::size_t last, mp_limb_t* r, std::size_t end, std::uint64_t* spill) {
  const GarnerConstants& g = Constants();
  assert(first % kGroup == 0 && bits >= kMinCoefficientBits);
  const std::size_t mask = part - 1, block = std::min(kGarnerBlock, part);
  alignas(32) double digits[kPrimeCount][kGarnerBlock];
  double* const t[kPrimeCount] = {digits[0], digits[1], digits[2], digits[3]};
  std::size_t block_start = 0;
  bool made = false;
  const auto b = static_cast<std::size_t>(bits);
  constexpr std::size_t kCarried = 3;
  mp_limb_t streams[kPrimeCount][kMaxCoefficientBits + kCarried];
  mp_limb_t carried[kCarried] = {};
  std::size_t base = (first - origin) / kGroup * b;
  auto store = [&](const mp_limb_t* limbs, std::size_t n) {
    const std::size_t inside = base < end ? std::min(n, end - base) : 0;
    std::copy(limbs, limbs + inside, r + base);
    for (std::size_t i = inside; i < n; ++i) {
      if (base + i - end < kSpill) spill[base + i - end] = limbs[i];
    }
    base += n;
  };
  for (std::size_t group = first; group < last; group += kGroup) {
    for (mp_limb_t* stream : streams) std::fill(stream, stream + b + kCarried, mp_limb_t{0});
    const std::size_t count = std::min(kGroup, last - group);
    for (std::size_t k = 0; k < count; ++k) {
      // Each part holds its coefficients reversed (see ntt_transform.h).
      const std::size_t j = group + k, at = (j & ~mask) + ((part - j) & mask);
      if (!made || at - block_start >= block) {
        made = true;
        block_start = at & ~(block - 1);
        const double* const from[kPrimeCount] = {residues[0] + block_start, residues[1] + block_start,
                                                 residues[2] + block_start, residues[3] + block_start};
        kernels.garner(from, block, t, g);
      }
      const std::size_t i = at - block_start, offset = k * b, w = offset / 64;
      // v << s into two limbs; (v >> 1) >> (63 - s) is v >> (64 - s), and 0
      // for s = 0.
      const unsigned s = offset % 64;
      for (int prime = 0; prime < kPrimeCount; ++prime) {
        const std::uint64_t v = ToInteger(t[prime][i]);
        streams[prime][w] |= v << s;
        streams[prime][w + 1] |= (v >> 1) >> (63 - s);
      }
    }
    streams[2][b] = mpn_addmul_1(streams[2], streams[3], static_cast<mp_size_t>(b), kPrimes[2]);
    streams[1][b + 1] = mpn_addmul_1(streams[1], streams[2], static_cast<mp_size_t>(b + 1), kPrimes[1]);
    streams[0][b + 2] = mpn_addmul_1(streams[0], streams[1], static_cast<mp_size_t>(b + 2), kPrimes[0]);
    [[maybe_unused]] const mp_limb_t overflow =
        mpn_add(streams[0], streams[0], static_cast<mp_size_t>(b + kCarried), carried, kCarried);
    assert(overflow == 0);
    std::copy(streams[0] + b, streams[0] + b + kCarried, carried);
    store(streams[0], b);
  }
  store(carried, kCarried);
  if (base < end) std::fill(r + base, r + end, mp_limb_t{0});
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
// Products with at least this many points (a product of about 90 million
// bits) give their second operand's pages back as they go (Convolve).
constexpr std::size_t kReleaseLength = std::size_t{1} << 20;

// The forward transform of one prime's values under `plan`: the radix-3
// or radix-5 step first, then the parts.
void Forward(const Kernels& kernels, const Plan& plan, const double* roots, const Twist& twist, const Modulus& m,
             double* values) {
  const std::size_t part = plan.Part();
  if (plan.radix == 3) {
    kernels.forward_thirds(values, part, static_cast<double>(twist.zeta), twist.low.data(), twist.high.data(), m);
  } else if (plan.radix == 5) {
    kernels.forward_fifths(values, part, twist.forward5.data(), twist.low.data(), twist.high.data(), m);
  }
  for (std::size_t at = 0; at < plan.Length(); at += part) kernels.forward(values + at, part, m, roots);
}

// The second operand's forward transforms made beforehand (NttFactor), with
// the arithmetic that made them.
struct Fixed {
  const double* transforms;  // kPrimeCount arrays of the plan's length
  const Kernels* kernels;
};

// r[0 .. rn) = the sum of coefficients [first, count) of the cyclic
// convolution of x and y under `plan`, each at its bit offset less first *
// b (first a multiple of kGroup); rn limbs must hold that sum whole. With
// `fixed`, y's transforms are taken from it and y itself is not read.
void Convolve(const Plan& plan, const Operand& x, const Operand& y, mp_limb_t* r, std::size_t rn, std::size_t first,
              std::size_t count, const Fixed* fixed = nullptr) {
  const std::size_t length = plan.Length(), part = plan.Part();
  const auto bits = static_cast<std::size_t>(plan.bits);
  const bool square = fixed == nullptr && x.limbs == y.limbs && x.size == y.size;
  // Only x is transformed here.
  const bool one = square || fixed != nullptr;
  const Kernels& kernels = fixed != nullptr ? *fixed->kernels : ChosenKernels();
  const std::shared_ptr<const RootTables> tables = Roots(part / 2);

  // Every buffer is written whole before it is read: no zeroing. A product
  // shorter than kParallelLength runs on the calling thread alone, prime by
  // prime, cuts each operand once for all four primes into the block kept
  // for the thread (ThreadBlock), and keeps its length's tables
  // (LengthTablesFor). A longer one takes a block from the scratch pool,
  // cuts its first operand by ranges on the arena's threads, then
  // transforms the primes on those threads.
  const bool serial = length < kParallelLength;
  const std::size_t doubles = (one ? 1 : 2) * kPrimeCount * length;
  double* base = nullptr;
  Scratch owned;
  if (serial) {
    base = ThreadBlock(doubles, owned);
  } else {
    // At least 2 MiB, so in huge pages.
    owned = AllocateScratch(doubles);
    base = owned.get();
  }
  double* residues[kPrimeCount];
  double* others[kPrimeCount];
  for (int i = 0; i < kPrimeCount; ++i) {
    residues[i] = base + i * length;
    others[i] = one ? nullptr : base + (kPrimeCount + i) * length;
  }
  // A long product cuts its second operand prime by prime, just before its
  // transform. From kReleaseLength it hands each prime's pages back once
  // the pointwise product has used them: with two threads at most two of
  // the four are held at once, a quarter less memory at the peak of the
  // largest conversions. Below, the pages are kept for the next product,
  // which would otherwise fault them in again.
  if (serial) {
    Split(x, plan.bits, kernels, 0, kPrimeCount, residues, 0, length);
    if (!one) Split(y, plan.bits, kernels, 0, kPrimeCount, others, 0, length);
  } else {
    constexpr std::size_t kSplitRange = std::size_t{1} << 14;
    InParallel(CeilDiv(length, kSplitRange), [&](std::size_t range) {
      Split(x, plan.bits, kernels, 0, kPrimeCount, residues, range * kSplitRange,
            std::min(length, (range + 1) * kSplitRange));
    });
  }
  const std::shared_ptr<const LengthTables> kept = serial ? LengthTablesFor(plan) : nullptr;
  const std::unique_ptr<const LengthTables> made = serial ? nullptr : std::make_unique<const LengthTables>(plan);
  const LengthTables& length_tables = serial ? *kept : *made;
  auto convolve = [&](int i) {
    const Modulus& m = ModulusOf(i);
    const double* roots = tables->roots[i].data();
    const Twist& twist = length_tables.twists[i];
    double* out = residues[i];
    Forward(kernels, plan, roots, twist, m, out);
    const double scale = length_tables.scale[i];
    if (square) {
      kernels.pointwise(out, out, length, scale, m);
    } else if (fixed != nullptr) {
      kernels.pointwise(out, fixed->transforms + i * length, length, scale, m);
    } else {
      if (!serial) Split(y, plan.bits, kernels, i, 1, &others[i], 0, length);
      Forward(kernels, plan, roots, twist, m, others[i]);
      kernels.pointwise(out, others[i], length, scale, m);
      if (length >= kReleaseLength) madvise(others[i], length * sizeof(double), MADV_DONTNEED);
    }
    for (std::size_t at = 0; at < length; at += part) kernels.inverse(out + at, part, m, roots);
    if (plan.radix != 1) {
      // Position 0 of part t times z^t; the inverse passes leave values in
      // (-2p, 2p).
      std::uint64_t power = 1;
      for (int t = 1; t < plan.radix; ++t) {
        power = MulMod(power, twist.zeta, m);
        const auto p = static_cast<std::int64_t>(m.bits);
        const std::int64_t v = (static_cast<std::int64_t>(out[t * part]) % p + p) % p;
        out[t * part] = static_cast<double>(MulMod(static_cast<std::uint64_t>(v), power, m));
      }
      if (plan.radix == 3) {
        kernels.inverse_thirds(out, part, static_cast<double>(twist.zeta), twist.low.data(), twist.high_inverse.data(),
                               m);
      } else {
        kernels.inverse_fifths(out, part, twist.inverse5.data(), twist.low.data(), twist.high_inverse.data(), m);
      }
    }
  };
  if (!serial) {
    InParallel(kPrimeCount, [&](std::size_t i) { convolve(static_cast<int>(i)); });
  } else {
    for (int i = 0; i < kPrimeCount; ++i) convolve(i);
  }

  std::uint64_t spill[kSpill];
  if (serial) {
    Reconstruct(kernels, residues, part, plan.bits, first, first, count, r, rn, spill);
    return;
  }
  // By ranges of coefficients on the arena's threads. Each range stores
  // the limbs from its first coefficient's to the next range's; what it
  // sums past them is added afterwards.
  constexpr std::size_t kRange = std::size_t{1} << 14;
  const std::size_t ranges = CeilDiv(count - first, kRange);
  std::vector<std::array<std::uint64_t, kSpill>> spills(ranges);
  auto end = [&](std::size_t range) { return range + 1 == ranges ? rn : (range + 1) * kRange * bits / 64; };
  InParallel(ranges, [&](std::size_t range) {
    Reconstruct(kernels, residues, part, plan.bits, first, first + range * kRange,
                std::min(count, first + (range + 1) * kRange), r, end(range), spills[range].data());
  });
  for (std::size_t range = 0; range + 1 < ranges; ++range) {
    const std::size_t at = end(range);
    mpn_add(r + at, r + at, static_cast<mp_size_t>(rn - at), spills[range].data(),
            static_cast<mp_size_t>(std::min<std::size_t>(kSpill, rn - at)));
  }
}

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

void ReleaseNttScratch() { ntt::ScratchPool::Instance().Clear(); }

std::size_t NttLength(std::size_t an, std::size_t bn) {
  const ntt::Plan plan = ntt::ChoosePlan(an, bn);
  return plan.log_part == 0 ? 0 : plan.Length();
}

void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn) {
  using namespace ntt;
  const Plan plan = ChoosePlan(an, bn);
  const auto bits = static_cast<std::size_t>(plan.bits);
  const Operand x{a, an, CeilDiv(64 * an, bits)}, y{b, bn, CeilDiv(64 * bn, bits)};
  Convolve(plan, x, y, r, an + bn, 0, x.coefficients + y.coefficients - 1);
}

std::size_t NttCyclicBits(std::size_t n) {
  const ntt::Plan plan = ntt::ChooseCyclicPlan(n);
  return plan.log_part == 0 ? 0 : plan.Length() * static_cast<std::size_t>(plan.bits);
}

std::size_t NttCyclicLength(std::size_t n) {
  const ntt::Plan plan = ntt::ChooseCyclicPlan(n);
  return plan.log_part == 0 ? 0 : plan.Length();
}

std::size_t NttCyclicLimbs(std::size_t n) {
  const ntt::Plan plan = ntt::ChooseCyclicPlan(n);
  // Coefficient L - 1 sits at bit (L - 1) b and, with the carries below it,
  // ends below bit (L - 1) b + 200.
  return ntt::CeilDiv((plan.Length() - 1) * static_cast<std::size_t>(plan.bits) + 200, 64);
}

void NttMultiplyCyclic(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
                       std::size_t bn) {
  using namespace ntt;
  const Plan plan = ChooseCyclicPlan(n);
  const std::size_t length = plan.Length(), bits = static_cast<std::size_t>(plan.bits);
  // Below 2^N, an operand has at most L coefficients; limbs past bit N are
  // zeros.
  const Operand x{a, an, std::min(length, CeilDiv(64 * an, bits))}, y{b, bn, std::min(length, CeilDiv(64 * bn, bits))};
  Convolve(plan, x, y, r, NttCyclicLimbs(n), 0, length);
}

namespace ntt {
namespace {

// Factors take their transforms from one block of huge pages, kept between
// conversions, while it has room; the block is free again whenever no
// factor holds a part of it. A factor is new memory for every conversion:
// with its 4 KiB pages faulted in one by one, or a huge page of its own
// (about 190 us), a 1M-digit conversion lost more than its products saved.
// The block stays mapped while the program runs, as each thread's block
// for short products does.
class FactorArena {
 public:
  static FactorArena& Instance() {
    static FactorArena* const arena = new FactorArena;
    return *arena;
  }
  // n doubles from the block, or nullptr when it has no room for them.
  double* Take(std::size_t n) {
    std::lock_guard lock(mutex_);
    if (block_ == nullptr) block_ = static_cast<double*>(MapBlock(kBytes));
    // Parts start on a cache line.
    n = CeilDiv(n, 8) * 8;
    if (block_ == nullptr || n > kBytes / sizeof(double) - used_) return nullptr;
    double* part = block_ + used_;
    used_ += n;
    ++held_;
    return part;
  }
  void Give() {
    std::lock_guard lock(mutex_);
    if (--held_ == 0) used_ = 0;
  }

 private:
  static constexpr std::size_t kBytes = 2 * kHugePageBytes;
  std::mutex mutex_;
  double* block_ = nullptr;
  std::size_t used_ = 0, held_ = 0;
};

struct ReturnToArena {
  void operator()(double*) const { FactorArena::Instance().Give(); }
};

}  // namespace
}  // namespace ntt

struct NttFactor::State {
  ntt::Plan plan;
  std::size_t cyclic_n = 0;  // 0 for whole products
  std::size_t bn = 0, coefficients = 0;
  const ntt::Kernels* kernels = nullptr;
  // The transforms: in the arena, or in a block of their own.
  std::unique_ptr<double[], ntt::ReturnToArena> kept;
  ntt::Scratch owned;
  double* transforms = nullptr;

  // The other operand of a product by this factor, cut under its plan:
  // below 2^N a cyclic product's operand has at most L coefficients, and a
  // whole product's that Fits has fewer.
  ntt::Operand OperandOf(const mp_limb_t* a, std::size_t an) const {
    return {a, an, std::min(plan.Length(), ntt::CeilDiv(64 * an, static_cast<std::size_t>(plan.bits)))};
  }
  // The factor's own operand, whose transforms (Kept) stand in for its
  // limbs.
  ntt::Operand Own() const { return {nullptr, bn, coefficients}; }
  ntt::Fixed Kept() const { return {transforms, kernels}; }
};

namespace ntt {
namespace {

// A factor's state for `plan`, with b's forward transforms.
std::unique_ptr<NttFactor::State> MakeFactor(const Plan& plan, const mp_limb_t* b, std::size_t bn,
                                             std::size_t cyclic_n) {
  if (plan.log_part == 0) throw std::length_error("NttFactor: no transform length fits");
  auto state = std::make_unique<NttFactor::State>();
  NttFactor::State& s = *state;
  s.plan = plan;
  s.cyclic_n = cyclic_n;
  const std::size_t length = plan.Length(), bits = static_cast<std::size_t>(plan.bits);
  s.bn = bn;
  // Below 2^N, a cyclic product's operand has at most L coefficients.
  s.coefficients = std::min(length, CeilDiv(64 * bn, bits));
  s.kernels = &ChosenKernels();
  s.kept.reset(FactorArena::Instance().Take(kPrimeCount * length));
  if (s.kept != nullptr) {
    s.transforms = s.kept.get();
  } else {
    s.owned = AllocateScratch(kPrimeCount * length);
    s.transforms = s.owned.get();
  }
  const Operand y{b, bn, s.coefficients};
  double* out[kPrimeCount];
  for (int i = 0; i < kPrimeCount; ++i) out[i] = s.transforms + i * length;
  Split(y, plan.bits, *s.kernels, 0, kPrimeCount, out, 0, length);
  const std::shared_ptr<const RootTables> tables = Roots(plan.Part() / 2);
  const LengthTables length_tables(plan);
  for (int i = 0; i < kPrimeCount; ++i) {
    Forward(*s.kernels, plan, tables->roots[i].data(), length_tables.twists[i], ModulusOf(i), out[i]);
  }
  return state;
}

}  // namespace
}  // namespace ntt

NttFactor::NttFactor(const mp_limb_t* b, std::size_t bn, std::size_t max_an)
    : max_an_(max_an), state_(ntt::MakeFactor(ntt::ChoosePlan(max_an, bn), b, bn, 0)) {}

NttFactor::NttFactor(const mp_limb_t* b, std::size_t bn, Cyclic cyclic)
    : max_an_(0), state_(ntt::MakeFactor(ntt::ChooseCyclicPlan(cyclic.n), b, bn, cyclic.n)) {}

NttFactor::~NttFactor() = default;

std::size_t NttFactor::Length() const { return state_->plan.Length(); }

void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b) {
  using namespace ntt;
  assert(b.Fits(an) && b.state_->cyclic_n == 0);
  const NttFactor::State& s = *b.state_;
  const Operand x = s.OperandOf(a, an), y = s.Own();
  const Fixed fixed = s.Kept();
  Convolve(s.plan, x, y, r, an + s.bn, 0, x.coefficients + y.coefficients - 1, &fixed);
}

void NttMultiplyCyclic(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const NttFactor& b) {
  using namespace ntt;
  const NttFactor::State& s = *b.state_;
  assert(s.cyclic_n == n);
  const Fixed fixed = s.Kept();
  Convolve(s.plan, s.OperandOf(a, an), s.Own(), r, NttCyclicLimbs(n), 0, s.plan.Length(), &fixed);
}

namespace {

// The first coefficient (a multiple of kGroup, below count) whose bits can
// reach bit `from` of a sum of coefficients below 2^(j b + span) each: those
// before it add up to less than 2^from.
std::size_t FirstReaching(std::size_t from, std::size_t span, std::size_t bits, std::size_t count) {
  const std::size_t low = from >= span + 1 ? (from - span - 1) / bits + 1 : 0;
  const std::size_t first = low / ntt::kGroup * ntt::kGroup;
  return first < count ? first : 0;
}

// The part of the convolution of x and y under `plan` (with y's transforms
// from `fixed` when given) that its bits from `from` up need: coefficients
// [FirstReaching, count) summed, r holding the whole sum's `limbs` limbs
// less those below the first one. Coefficient j is below 2^(j b + span),
// a sum of at most `terms` products of 2b bits.
NttPart SummedPart(const ntt::Plan& plan, const ntt::Operand& x, const ntt::Operand& y, mp_limb_t* r, std::size_t limbs,
                   std::size_t from, std::size_t count, std::size_t terms, const ntt::Fixed* fixed) {
  const auto bits = static_cast<std::size_t>(plan.bits);
  const std::size_t span = 2 * bits + static_cast<std::size_t>(std::bit_width(terms - 1));
  const std::size_t first = FirstReaching(from, span, bits, count), origin = first * bits;
  ntt::Convolve(plan, x, y, r, limbs - origin / 64, first, count, fixed);
  return {origin, limbs - origin / 64};
}

// The high part of x * y (NttMultiplyHigh): a coefficient is a sum of at
// most min(coefficients) products.
NttPart HighPart(const ntt::Plan& plan, const ntt::Operand& x, const ntt::Operand& y, mp_limb_t* r, std::size_t limbs,
                 std::size_t from, const ntt::Fixed* fixed) {
  return SummedPart(plan, x, y, r, limbs, from, x.coefficients + y.coefficients - 1,
                    std::min(x.coefficients, y.coefficients), fixed);
}

}  // namespace

NttPart NttMultiplyHigh(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn,
                        std::size_t from) {
  using namespace ntt;
  const Plan plan = ChoosePlan(an, bn);
  const auto bits = static_cast<std::size_t>(plan.bits);
  return HighPart(plan, Operand{a, an, CeilDiv(64 * an, bits)}, Operand{b, bn, CeilDiv(64 * bn, bits)}, r, an + bn,
                  from, nullptr);
}

NttPart NttMultiplyHigh(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b, std::size_t from) {
  using namespace ntt;
  assert(b.Fits(an) && b.state_->cyclic_n == 0);
  const NttFactor::State& s = *b.state_;
  const Fixed fixed = s.Kept();
  return HighPart(s.plan, s.OperandOf(a, an), s.Own(), r, an + s.bn, from, &fixed);
}

NttPart NttMultiplyCyclicPart(mp_limb_t* r, [[maybe_unused]] std::size_t n, const mp_limb_t* a, std::size_t an,
                              const NttFactor& b, std::size_t from, std::size_t to) {
  using namespace ntt;
  const NttFactor::State& s = *b.state_;
  assert(s.cyclic_n == n && from <= to);
  const std::size_t length = s.plan.Length(), bits = static_cast<std::size_t>(s.plan.bits);
  // A cyclic coefficient sums at most L products; those from bit `to` up
  // do not reach the bits below it. As NttCyclicLimbs, coefficient
  // count - 1 and the carries below it end below bit (count - 1) b + 200.
  const std::size_t count = std::min(length, CeilDiv(to, bits));
  const Fixed fixed = s.Kept();
  return SummedPart(s.plan, s.OperandOf(a, an), s.Own(), r, CeilDiv((count - 1) * bits + 200, 64), from, count, length,
                    &fixed);
}

}  // namespace convert::detail
