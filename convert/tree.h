// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: decimal <-> binary for long numbers by
// divide and conquer, with halves running side by side on oneTBB.
//
// Decimal to binary splits the digits: value = hi * 10^k + lo, each half
// converted the same way down to leaves of at most `leaf` digits, which GMP's
// mpz_set_str converts; 10^k * hi is computed as (5^k * hi) << k, since 5^k
// has 30 % fewer bits than 10^k and the shift is linear. Binary to decimal
// splits the number: hi, lo = value / 10^k, value mod 10^k, with the division
// by 10^k done as a shift by k bits and a division by 5^k; leaves are written
// by mpz_get_str, padded with zeros to their width. From four levels, only
// the root divides so: below it the halves carry fractions x / 10^w, split
// by one product each, and the leaves peel their digits off them (the
// scaled tree, tree.cpp). The split points are
// k = b * 2^j for one block size b chosen per call (n <= b * 2^levels, b <=
// leaf), so halves are within a block of each other, and the powers 5^(b 2^j)
// are computed once per call by squaring and shared by every node of a level;
// so are their transforms, where the NTT multiplies by them (Factor in
// arithmetic.h).
//
// Cost: O(M(n) log n) for n digits, M the cost of one multiplication (the
// NTT of ntt.h from a thousand limbs in both operands, see Multiply in
// arithmetic.h), the same order as GMP's own conversions.
//
// Threads (fork_join.h): nodes of at least kTreeForkLeaves leaves run their
// halves side by side in a oneTBB arena of ConversionThreads() slots, the
// calling thread working in it; a shorter number runs on the calling thread
// alone and wakes no other. A long product runs its primes and ranges on
// the arena's threads itself (ntt.h), so the root's join and the products
// of the root's division use them all. The root's power of five is made
// while the halves convert (binary direction) or while the binary text is
// read (decimal direction).
//
// Progress and cancel (progress.h): with a ProgressScope in force on the
// calling thread, every step adds its estimated time (ProductCost in
// tree.cpp, measured) to the progress, powers of five and the root's steps
// included, so that the share reported tracks the share of time elapsed
// (at 40 million digits on two threads, bench/progress_bench: within 15 %
// to binary, 24 % to decimal, where the root's division and fractions are
// single steps of a tenth of the time each).
// The observer is called about every 50 ms, from whichever thread of the
// conversion ends a step, and once more with done == total just before the
// result is returned. A refusal stops every thread at its next step and
// throws Cancelled. The writing of the binary text is done in slices, the
// root's reciprocal reports by its Newton steps; at 41 million digits on two
// threads the longest steps, the root's product and its division, take
// about 0.1 and 0.15 s.
//
// Throws std::bad_alloc, and leaves the program running, when the address
// space for the conversion's peak is refused (see ReserveAddressSpace and
// WorkingMemory in arithmetic.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace convert::detail {

// Leaves below this many decimal digits are converted by GMP directly; and a
// number shorter than it is given to GMP as a whole.
inline constexpr std::size_t kTreeLeafDigits = 20'000;

// Nodes of at least this many leaves run their halves side by side: below
// it, waking a second thread costs more than it saves. A shorter number is
// converted on the calling thread alone.
inline constexpr std::size_t kTreeForkLeaves = 8;

// Without an observer, numbers of at least these many decimal digits are
// converted by the tree on more than one thread, shorter ones by GMP's own
// conversion, which is then faster as keystrokes come (after an idle
// moment; bench/convert_bench, "cold"). From there the tree took 0.45 to
// 0.8 of GMP's time in either direction, on two threads and on one, except
// binary to decimal on one thread, which gains only from 300,000 digits.
inline constexpr std::size_t kTreeToBinaryDigits = kTreeLeafDigits * kTreeForkLeaves;
inline constexpr std::size_t kTreeToDecimalDigits = kTreeLeafDigits * kTreeForkLeaves;
inline constexpr std::size_t kTreeOneThreadToBinaryDigits = kTreeLeafDigits * kTreeForkLeaves;
inline constexpr std::size_t kTreeOneThreadToDecimalDigits = 300'000;

// Canonical binary text of `digits` (only '0'..'9'; leading zeros allowed;
// non-empty).
std::string TreeDecToBin(std::string_view digits, std::size_t leaf = kTreeLeafDigits);

// Binary to decimal splits the levels below the root by products alone
// (the scaled tree in tree.cpp) when the exact tree would have at least
// this many levels (from 160,000 digits with the default leaves), with
// leaves of at most kScaledLeafDigits digits. It was faster from 120,000
// digits: by 13 to 30 % at 160,000 to 1,000,000 digits and 6 to 20 % at 10
// million and 41 million; at 100,000 the exact tree with GMP's leaves was.
inline constexpr int kScaledMinLevels = 4;
inline constexpr std::size_t kScaledLeafDigits = 5'000;
// The scaled tree's offset t = kScaledOffset / 2^64 (tree.cpp): a number
// whose lower digits spell 1 - t at a leaf's end is the one it cannot
// trust, and converts again through the exact tree.
inline constexpr std::uint64_t kScaledOffset = 0x5a3f0c1b9e2d4877;

// Canonical decimal text of `bits` (only '0' and '1'; leading zeros allowed;
// non-empty). `leaf` is the exact tree's, `scaled_leaf` the scaled tree's.
std::string TreeBinToDec(std::string_view bits, std::size_t leaf = kTreeLeafDigits,
                         std::size_t scaled_leaf = kScaledLeafDigits);
// How many conversions the scaled tree gave back to the exact one, in this
// process.
std::uint64_t TreeScaledFallbacks();

}  // namespace convert::detail
