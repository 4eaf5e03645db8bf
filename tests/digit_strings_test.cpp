// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/digit_strings.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/reference.h"
#include "tests/support/random_digits.h"

namespace {

using convert::AddDecimal;
using convert::DivideDecimal;
using convert::InvalidDigit;
using convert::PowerOfTwo;

// Checks decimal division, addition and powers of two on digit strings, with tables of edge cases
// and a slower-changing yardstick, the reference functions, for longer or random inputs. Quotients
// and powers must come out canonical, while sums keep the width of the longer input. Bad divisors
// and exponents must raise out_of_range, and a byte that is no digit must raise InvalidDigit with
// its place. Random inputs use fixed generator seeds, so a failing case comes back on the next
// run.
constexpr std::string_view kDecimal = "0123456789";

// Leading zeros of the dividend are dropped, as in "007" / 2 = "3" remainder 1, and an empty or
// all-zero dividend gives "0", not an empty text.
TEST(DivideDecimal, QuotientIsCanonicalAndRemainderExact) {
  struct Row {
    std::string dividend;
    std::int32_t divisor;
    std::string quotient;
    std::int32_t remainder;
  };
  // clang-format off
  const Row rows[] = {
      {"255", 2, "127", 1},
      {"0", 2, "0", 0},
      {"", 2, "0", 0},
      {"", 214748364, "0", 0},
      {"007", 2, "3", 1},
      {"000", 2, "0", 0},
      {"1", 2, "0", 1},
      {"10", 2, "5", 0},
      {"1000", 7, "142", 6},
      {"9", 10, "0", 9},
      {"0099", 1, "99", 0},
      {"123456789012345678901234567890", 2, "61728394506172839450617283945", 0},
      // The largest divisor: 10 * remainder + 9 reaches 2^31 - 9 and must not overflow.
      {"2147483639", 214748364, "9", 214748363},
      {"99999999999999999999", 214748364, "465661289042", 99372711},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dividend + " / " + std::to_string(row.divisor));
    // Old content in the output shows whether the call replaces it or merely appends to it.
    std::string quotient = "stale";
    std::int32_t remainder = -12345;  // must not leak into the result
    DivideDecimal(row.dividend, row.divisor, quotient, remainder);
    EXPECT_EQ(quotient, row.quotient);
    EXPECT_EQ(remainder, row.remainder);
  }
}

TEST(DivideDecimal, QuotientMayOverwriteDividend) {
  std::string text = "255";
  // 255 is eight ones in binary, so eight halvings reach "0" and each one leaves remainder 1.
  const char* const expected[] = {"127", "63", "31", "15", "7", "3", "1", "0"};
  for (const char* quotient : expected) {
    std::int32_t remainder = 0;
    DivideDecimal(text, 2, text, remainder);
    EXPECT_EQ(text, quotient);
    EXPECT_EQ(remainder, 1);
  }
}

TEST(DivideDecimal, MatchesReferenceHalving) {
  std::mt19937 rng(7);
  for (std::size_t length : {1, 2, 19, 20, 64, 300}) {
    // The two zeros in front make the quotient's canonical form matter at each length, the single
    // digit included.
    const std::string dividend = "00" + support::RandomDigits(rng, length, kDecimal);
    std::string expected = dividend;
    // Halve works in place and returns the remainder, so it gets a copy and the dividend stays
    // intact for the call under test.
    const int expected_remainder = reference::Halve(expected);
    std::string quotient;
    std::int32_t remainder = 0;
    DivideDecimal(dividend, 2, quotient, remainder);
    EXPECT_EQ(quotient, expected) << dividend;
    EXPECT_EQ(remainder, expected_remainder) << dividend;
  }
}

TEST(DivideDecimal, RejectsDivisorOutsideRange) {
  std::string quotient;
  std::int32_t remainder = 77;
  // 214748365 is the first divisor too large: a remainder of 214748364 would make 10 * remainder +
  // 9 equal 2147483649, past INT32_MAX.
  for (std::int32_t divisor : {0, -1, 214748365, INT32_MAX, INT32_MIN}) {
    EXPECT_THROW(DivideDecimal("10", divisor, quotient, remainder), std::out_of_range) << divisor;
  }
}

// The sum grows only when a carry leaves the top digit: "999" + "1" takes a fourth digit, but in
// "0999" + "1" the leading zero absorbs the carry. Two empty inputs give an empty sum, not "0".
TEST(AddDecimal, KeepsWidthOfLongerInput) {
  struct Row {
    std::string a, b, sum;
  };
  // clang-format off
  const Row rows[] = {
      {"999", "1", "1000"},  {"1", "999", "1000"}, {"99", "11", "110"},
      {"0", "16", "16"},     {"0", "0", "0"},      {"1", "1", "2"},
      {"007", "1", "008"},   {"5", "0003", "0008"}, {"12", "", "12"},
      {"", "12", "12"},      {"", "012", "012"},   {"", "", ""},
      {"0999", "1", "1000"}, {"0", "", "0"},
      {"99999999999999999999", "1", "100000000000000000000"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.a + " + " + row.b);
    std::string sum = "stale";
    AddDecimal(row.a, row.b, sum);
    EXPECT_EQ(sum, row.sum);
  }
}

// The sum needs one digit more than the text it overwrites, so the string must grow without losing
// input digits still to be read.
TEST(AddDecimal, SumMayOverwriteFirstInput) {
  std::string a = "99";
  const std::string b = "11";
  AddDecimal(a, b, a);
  EXPECT_EQ(a, "110");
  EXPECT_EQ(b, "11");
}

TEST(AddDecimal, MatchesReferenceOnRandomTexts) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  for (int i = 0; i < 300; ++i) {
    const std::string a = support::RandomDigits(rng, length(rng), kDecimal);
    // Every third round uses only nines, where a carry, once started, runs through the rest of b.
    // Lengths start at 0, so empty operands can occur too.
    const std::string b =
        i % 3 == 0 ? std::string(length(rng), '9') : support::RandomDigits(rng, length(rng), kDecimal);
    std::string sum;
    AddDecimal(a, b, sum);
    ASSERT_EQ(sum, reference::Add(a, b)) << a << " + " << b;
  }
}

TEST(PowerOfTwo, IsCanonicalDecimal) {
  struct Row {
    std::int32_t n;
    std::string power;
  };
  // clang-format off
  const Row rows[] = {{0, "1"}, {1, "2"}, {2, "4"}, {4, "16"}, {10, "1024"},
                      {64, "18446744073709551616"},
                      {100, "1267650600228229401496703205376"}};
  // clang-format on
  for (const Row& row : rows) {
    std::string power = "stale";
    PowerOfTwo(row.n, power);
    EXPECT_EQ(power, row.power) << row.n;
  }
  // Steps of 37 give the exponents 0, 37, 74 and so on up to 666.
  for (int n = 0; n <= 700; n += 37) {
    std::string power;
    PowerOfTwo(n, power);
    EXPECT_EQ(power, reference::PowerOfTwo(n)) << n;
  }
}

TEST(PowerOfTwo, RejectsNegativeExponent) {
  std::string power;
  EXPECT_THROW(PowerOfTwo(-1, power), std::out_of_range);
  // INT32_MIN has no positive counterpart in 32 bits, so a check that negated the exponent first
  // would overflow here.
  EXPECT_THROW(PowerOfTwo(INT32_MIN, power), std::out_of_range);
}

// Every byte but '0'..'9' is refused, wherever it stands, and the error says
// which byte at which position.
TEST(DecimalAlphabet, ForeignByteThrowsNamingItsPosition) {
  // Positions count bytes from 1 at the left. For a multi-byte character the first byte is the one
  // reported, as in the row that expects 3 after "12". The row with a zero byte passes its length
  // explicitly, since a plain literal would end there. '/' and ':' are the direct neighbours of
  // '0' and '9' in ASCII.
  struct Row {
    std::string text;
    std::size_t position;
  };
  // clang-format off
  const Row rows[] = {
      {"1a", 2},          {" 1", 1},       {"1 ", 2},     {"-1", 1},      {"+1", 1},
      {"1.5", 2},         {"0x1", 2},      {"\t1", 1},    {std::string("1\0", 2), 2},
      {"12\xD0\x9F", 3},  {"\xEF\xBC\x91", 1},              {"/", 1},       {":", 1},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    // Takes any callable, so the same checks serve both functions; a call that returns normally is
    // recorded as a failure.
    const auto expect_invalid = [&](auto call) {
      try {
        call();
        ADD_FAILURE() << "no exception";
      } catch (const InvalidDigit& error) {
        EXPECT_EQ(error.position(), row.position);
        EXPECT_EQ(error.character(), row.text[row.position - 1]);
        EXPECT_NE(std::string(error.what()).find("position " + std::to_string(row.position)), std::string::npos)
            << error.what();
      }
    };
    std::string out;
    std::int32_t remainder = 0;
    expect_invalid([&] { DivideDecimal(row.text, 2, out, remainder); });
    // The bad text stands on each side in turn. Its position is still counted from its own left
    // end, although addition lines the digits up at the right, and a bad byte beyond the other
    // operand's length, like the 'x' of "0x1", must be caught as well.
    expect_invalid([&] { AddDecimal(row.text, "1", out); });
    expect_invalid([&] { AddDecimal("1", row.text, out); });
  }
  // The error is also an invalid_argument for callers that know only the standard types.
  std::string out;
  EXPECT_THROW(AddDecimal("1", "x", out), std::invalid_argument);
}

}  // namespace
