// SPDX-License-Identifier: GPL-3.0-or-later
// Binary text read into a number and written back, against GMP's
// mpz_set_str and mpz_get_str in base 2, at every length around the byte
// and limb boundaries where the eight-digit gathering and the top partial
// byte or limb take over from each other.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/arithmetic.h"
#include "tests/support/random_digits.h"

namespace {

using convert::detail::Integer;

std::string Shaped(const std::string& shape, std::size_t length, unsigned seed) {
  if (shape == "ones") return std::string(length, '1');
  if (shape == "one_then_zeros") return "1" + std::string(length - 1, '0');
  std::string text = support::RandomNumber(length, "01", seed);
  // Leading zeros fill whole limbs on top, which the number must not keep.
  if (shape == "leading_zeros") text.replace(0, length / 2, length / 2, '0');
  return text;
}

class BinaryText : public testing::TestWithParam<const char*> {};

TEST_P(BinaryText, ReadAndWrittenAsGmpDoes) {
  for (std::size_t length = 1; length <= 3 * GMP_NUMB_BITS + 9; ++length) {
    SCOPED_TRACE(length);
    const std::string text = Shaped(GetParam(), length, static_cast<unsigned>(length));
    Integer ours, gmp;
    convert::detail::ReadBinary(ours.get(), text);
    ASSERT_EQ(mpz_set_str(gmp.get(), text.c_str(), 2), 0);
    ASSERT_EQ(mpz_cmp(ours.get(), gmp.get()), 0);
    // mpz_limbs_finish must have dropped the zero limbs on top.
    ASSERT_EQ(mpz_size(ours.get()), mpz_size(gmp.get()));
    std::string canonical(mpz_sizeinbase(gmp.get(), 2) + 1, '\0');
    mpz_get_str(canonical.data(), 2, gmp.get());
    canonical.resize(canonical.size() - 1);
    ASSERT_EQ(convert::detail::ToText(ours.get(), 2), canonical);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BinaryText, testing::Values("ones", "one_then_zeros", "random", "leading_zeros"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(BinaryTextEdges, EmptyAndZerosReadAsZero) {
  for (const std::string& text : {std::string(), std::string("0"), std::string(8, '0'), std::string(200, '0')}) {
    Integer value;
    mpz_set_ui(value.get(), 12345);
    convert::detail::ReadBinary(value.get(), text);
    EXPECT_EQ(mpz_sgn(value.get()), 0) << '"' << text << '"';
  }
}

// The conversion tree writes the text in slices of bytes; any slicing gives
// the text written at once.
TEST(BinaryTextEdges, SlicesWriteTheWholeText) {
  const std::string text = support::RandomNumber(1001, "01", 7);
  Integer value;
  convert::detail::ReadBinary(value.get(), text);
  const std::size_t bytes = (text.size() + 7) / 8;
  for (const std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{8}, bytes - 1}) {
    std::string written(text.size(), '?');
    for (std::size_t first = 0; first < bytes; first += slice) {
      convert::detail::WriteBinaryBytes(value.get(), first, std::min(bytes, first + slice), written.data(),
                                        text.size());
    }
    EXPECT_EQ(written, text) << slice;
  }
}

}  // namespace
