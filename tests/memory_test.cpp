// SPDX-License-Identifier: GPL-3.0-or-later
// Lack of memory in the decimal conversions: what GMP and the tree allocate
// stays within what the conversion probes for, and under an address-space
// limit a conversion is refused with std::bad_alloc when the limit is below
// what it probes for, converts when there is room, and never lets GMP abort
// the program.
#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "convert/arithmetic.h"
#include "convert/huge_pages.h"
#include "convert/radix.h"
#include "convert/threads.h"
#include "tests/support/gmp_reference.h"
#include "tests/support/pool_size.h"
#include "tests/support/random_digits.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TSIFROVID_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TSIFROVID_SANITIZED 1
#endif
#endif

namespace {

// GMP's allocations counted, with their peak, while a Counting is alive.
// GMP uses these functions on every thread, so the counts are atomic.
class Counting {
 public:
  Counting() {
    current = peak = 0;
    mp_set_memory_functions(Allocate, Reallocate, Free);
  }
  ~Counting() { mp_set_memory_functions(nullptr, nullptr, nullptr); }
  static std::size_t Peak() { return static_cast<std::size_t>(peak.load()); }

 private:
  static void Note(long change) {
    const long now = current += change;
    long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  static void* Allocate(std::size_t size) {
    Note(static_cast<long>(size));
    return std::malloc(size);
  }
  static void* Reallocate(void* block, std::size_t old_size, std::size_t size) {
    Note(static_cast<long>(size) - static_cast<long>(old_size));
    return std::realloc(block, size);
  }
  static void Free(void* block, std::size_t size) {
    Note(-static_cast<long>(size));
    std::free(block);
  }
  static inline std::atomic<long> current{0}, peak{0};
};

struct PeakCase {
  const char* name;
  std::size_t digits;
  int threads;
};

void PrintTo(const PeakCase& c, std::ostream* out) { *out << c.name; }

class PeakWithinProbe : public testing::TestWithParam<PeakCase> {};

// GMP's peak plus the texts the conversion itself holds (its copy of the
// input and the output) must fit in what is probed for: otherwise the probe
// passes and GMP can still run out and abort.
TEST_P(PeakWithinProbe, BothDirections) {
  const PeakCase& c = GetParam();
  const support::PoolSize threads(c.threads);
  const std::string dec = support::RandomNumber(c.digits, "0123456789", 3);
  const std::string bin = support::GmpConvert(dec, 10, 2);
  std::size_t to_binary = 0, to_decimal = 0;
  {
    const Counting counting;
    EXPECT_EQ(convert::DecToBin(dec), bin);
    to_binary = Counting::Peak();
  }
  {
    const Counting counting;
    EXPECT_EQ(convert::BinToDec(bin), dec);
    to_decimal = Counting::Peak();
  }
  const std::size_t texts = dec.size() + bin.size();
  const std::size_t probe_binary = convert::detail::WorkingMemory(dec.size(), 10, 2);
  const std::size_t probe_decimal = convert::detail::WorkingMemory(bin.size(), 2, 10);
  EXPECT_LE(to_binary + texts, probe_binary);
  EXPECT_LE(to_decimal + texts, probe_decimal);
  // And not wildly more: a probe far too large refuses numbers that fit.
  EXPECT_LE(probe_binary, 4 * (to_binary + texts) + (8u << 20));
  EXPECT_LE(probe_decimal, 4 * (to_decimal + texts) + (8u << 20));
}

// Advising GMP's long blocks wraps the functions GMP had: they still see
// every allocation (the counting here; the fault tests' failing ones), and
// the conversions still give GMP's results.
TEST(HugePages, GmpStillAllocatesThroughTheFunctionsBefore) {
  const support::PoolSize threads(1);
  const std::string dec = support::RandomNumber(3'000'000, "0123456789", 5);
  const std::string bin = support::GmpConvert(dec, 10, 2);
  const Counting counting;
  convert::UseHugePagesForGmp();
  EXPECT_EQ(convert::DecToBin(dec), bin);
  EXPECT_EQ(convert::BinToDec(bin), dec);
  EXPECT_GT(Counting::Peak(), 3'000'000u * 3 / 8);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PeakWithinProbe,
                         testing::Values(PeakCase{"gmp_10k", 10'000, 1}, PeakCase{"gmp_1m", 1'000'000, 1},
                                         PeakCase{"tree_100k", 100'000, 2}, PeakCase{"tree_1m", 1'000'000, 2},
                                         PeakCase{"tree_3m", 3'000'000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef TSIFROVID_SANITIZED

// Bytes of address space the process has mapped now.
std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    std::size_t kib = 0;
    if (key == "VmSize:" && status >> kib) return kib * 1024;
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// In a child process: limits the address space to what is mapped now plus
// `room`, converts, and exits 0 when the result is right, 1 on bad_alloc,
// 2 on a wrong result; an abort ends it by a signal.
void ConvertUnderLimit(const std::string& input, const std::string& expected, bool to_binary, std::size_t room) {
  const std::size_t limit = MappedBytes() + room;
  const rlimit address_space{limit, limit};
  if (setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(3);
  try {
    const std::string result = to_binary ? convert::DecToBin(input) : convert::BinToDec(input);
    std::_Exit(result == expected ? 0 : 2);
  } catch (const std::bad_alloc&) {
    std::_Exit(1);
  }
}

struct LimitCase {
  const char* name;
  std::size_t digits;
  int threads;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class UnderAddressLimit : public testing::TestWithParam<LimitCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// From far too little room to plenty, each limit pinned: below what the
// conversion probes for, the probe refuses (bad_alloc, exit 1); with 256 MiB
// to spare it converts (exit 0); in between, where the pool's threads and
// the allocator's arenas may take the room first, either. Never an abort
// from inside GMP.
TEST_P(UnderAddressLimit, RefusesBelowTheProbeAndConvertsWithRoom) {
  const LimitCase& c = GetParam();
  const support::PoolSize threads(c.threads);
  const std::string dec = support::RandomNumber(c.digits, "0123456789", 9);
  const std::string bin = support::GmpConvert(dec, 10, 2);
  constexpr std::size_t kPlenty = 256u << 20;
  const auto ok_or_bad_alloc = [](int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  };
  for (const bool to_binary : {true, false}) {
    const std::string& input = to_binary ? dec : bin;
    const std::size_t probed = to_binary ? convert::detail::WorkingMemory(input.size(), 10, 2)
                                         : convert::detail::WorkingMemory(input.size(), 2, 10);
    ASSERT_LT(probed, kPlenty);
    for (std::size_t room = 1u << 20; room <= kPlenty; room *= 2) {
      SCOPED_TRACE((to_binary ? "to binary, room " : "to decimal, room ") + std::to_string(room >> 20) + " MiB");
      const auto run = [&] { ConvertUnderLimit(input, to_binary ? bin : dec, to_binary, room); };
      if (room < probed) {
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), "");
      } else if (room == kPlenty) {
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
      } else {
        EXPECT_EXIT(run(), ok_or_bad_alloc, "");
      }
    }
  }
}

// A number far too big for the limit: bad_alloc, reported by the probe
// before GMP starts.
TEST_P(UnderAddressLimit, TooBigGivesBadAlloc) {
  const LimitCase& c = GetParam();
  const support::PoolSize threads(c.threads);
  const std::string dec = support::RandomNumber(c.digits, "0123456789", 9);
  const std::string bin = support::GmpConvert(dec, 10, 2);
  EXPECT_EXIT(ConvertUnderLimit(dec, bin, true, 1u << 20), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(ConvertUnderLimit(bin, dec, false, 1u << 20), testing::ExitedWithCode(1), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnderAddressLimit,
                         testing::Values(LimitCase{"gmp_1m", 1'000'000, 1}, LimitCase{"tree_1m", 1'000'000, 2},
                                         LimitCase{"tree_3m", 3'000'000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif  // TSIFROVID_SANITIZED

}  // namespace
