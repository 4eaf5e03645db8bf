// SPDX-License-Identifier: GPL-3.0-or-later
// The NTT multiplication against GMP's mpn_mul on arbitrary bytes.
//
// The first byte picks the arithmetic (low bit: portable or vector), whether
// the product is a square of one array (next bit), whether the product
// modulo 2^N - 1 is checked too (third bit), whether both products are
// made once more through the second operand's transforms made beforehand
// (NttFactor; fourth bit), and how the rest is stretched (high bits): the remaining bytes are split in two at a point
// given by the second byte, and each part, repeated up to 2^15 times (64 KiB
// at most), becomes
// an operand's limbs, so that short inputs reach long products, runs of equal
// limbs and every transform length.
#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/arithmetic.h"
#include "convert/ntt.h"
#include "tests/fuzz/check.h"

namespace {

using Limbs = std::vector<mp_limb_t>;

// `bytes` as limbs, the whole repeated `times` times; at least one limb,
// the top one non-zero.
Limbs ToLimbs(const std::uint8_t* bytes, std::size_t size, std::size_t times) {
  Limbs limbs((size * times + 7) / 8 + 1, 0);
  auto* raw = reinterpret_cast<unsigned char*>(limbs.data());
  for (std::size_t t = 0; t < times && size > 0; ++t) std::memcpy(raw + t * size, bytes, size);
  if (limbs.back() == 0) limbs.back() = 1;
  return limbs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t mode = data[0];
  const std::size_t split = data[1] % (size - 1);
  // 1 .. 2^15 copies, at most 64 KiB per operand to keep runs fast.
  std::size_t times = std::size_t{1} << (mode >> 4);
  while (times > 1 && size * times > (std::size_t{1} << 16)) times /= 2;
  using convert::detail::NttPath;
  convert::detail::SetNttPath(mode & 1 ? NttPath::kVector : NttPath::kPortable);
  const bool square = (mode & 2) != 0;

  const Limbs a = ToLimbs(data + 2, split, times);
  const Limbs b = square ? a : ToLimbs(data + 2 + split, size - 2 - split, times);
  CHECK(convert::detail::NttLength(a.size(), b.size()) != 0);

  Limbs expected(a.size() + b.size()), product(a.size() + b.size(), ~mp_limb_t{0});
  if (a.size() >= b.size()) {
    mpn_mul(expected.data(), a.data(), static_cast<mp_size_t>(a.size()), b.data(), static_cast<mp_size_t>(b.size()));
  } else {
    mpn_mul(expected.data(), b.data(), static_cast<mp_size_t>(b.size()), a.data(), static_cast<mp_size_t>(a.size()));
  }
  convert::detail::NttMultiply(product.data(), a.data(), a.size(), square ? a.data() : b.data(), b.size());
  CHECK(product == expected);
  const bool factor = (mode & 8) != 0;
  if (factor) {
    const convert::detail::NttFactor transformed(b.data(), b.size(), a.size());
    std::fill(product.begin(), product.end(), ~mp_limb_t{0});
    convert::detail::NttMultiply(product.data(), a.data(), a.size(), transformed);
    CHECK(product == expected);
  }

  if (mode & 4) {
    // The product modulo 2^N - 1, N the cyclic length for the longer
    // operand's bits, folded, against the whole product's residue.
    const std::size_t n = 64 * std::max(a.size(), b.size());
    const std::size_t wrap = convert::detail::NttCyclicBits(n);
    CHECK(wrap >= n);
    Limbs sum(convert::detail::NttCyclicLimbs(n), ~mp_limb_t{0});
    convert::detail::NttMultiplyCyclic(sum.data(), n, a.data(), a.size(), square ? a.data() : b.data(), b.size());
    if (factor) {
      const convert::detail::NttFactor transformed(b.data(), b.size(), convert::detail::NttFactor::Cyclic{n});
      Limbs again(sum.size(), ~mp_limb_t{0});
      convert::detail::NttMultiplyCyclic(again.data(), n, a.data(), a.size(), transformed);
      CHECK(again == sum);
    }
    mpz_t got, want, modulus;
    mpz_inits(got, want, modulus, nullptr);
    mpz_import(got, sum.size(), -1, sizeof(mp_limb_t), 0, 0, sum.data());
    convert::detail::ReduceWrapped(got, got, wrap);
    mpz_import(want, expected.size(), -1, sizeof(mp_limb_t), 0, 0, expected.data());
    mpz_setbit(modulus, wrap);
    mpz_sub_ui(modulus, modulus, 1);
    mpz_mod(want, want, modulus);
    CHECK(mpz_cmp(got, want) == 0);
    mpz_clears(got, want, modulus, nullptr);
  }
  return 0;
}
