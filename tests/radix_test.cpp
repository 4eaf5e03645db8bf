// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/radix.h"

#include <gtest/gtest.h>

#include <random>

#include "convert/digit_strings.h"
#include "tests/reference.h"
#include "tests/support/gmp_reference.h"
#include "tests/support/random_digits.h"

namespace {

using namespace convert;

// Checks the conversions between binary text and decimal, hexadecimal and octal text against three
// kinds of expected value. Fixed tables and literals cover edge cases, rejected input and numbers
// beyond 64 bits. Random numbers are then compared with the slow digit-text reference, and those
// of 300 to 4000 decimal digits with GMP. The random tests share a fixture that supplies the
// generator and the leading zeros.
constexpr const char* kThrows = "<throws>";

// Turns the exception into a value that fits a table column. The marker cannot be mistaken for a
// result, since binary text has no '<'. Another exception type is not caught and fails the test.
std::string DecToBinOrThrows(std::string_view text) {
  try {
    return DecToBin(text);
  } catch (const InvalidDigit&) {
    return kThrows;
  }
}

// Each row gives one text to all three converters, so "10" is read as ten, sixteen and eight:
// 1010, 10000 and 1000. They differ on a bad digit: decimal throws, while hexadecimal and octal
// give "0" for the whole text, even when it starts with good digits as "12a" does in octal.
TEST(ToBinary, EdgeCases) {
  struct Row {
    std::string input, from_dec, from_hex, from_oct;
  };
  // clang-format off
  const Row rows[] = {
      {"", "0", "0", "0"},
      {"0", "0", "0", "0"},
      {"000", "0", "0", "0"},
      {"007", "111", "111", "111"},
      {"1", "1", "1", "1"},
      {"10", "1010", "10000", "1000"},
      {"255", "11111111", "1001010101", "10101101"},
      {"377", "101111001", "1101110111", "11111111"},
      {"FF", kThrows, "11111111", "0"},
      {"ff", kThrows, "11111111", "0"},
      {"aB", kThrows, "10101011", "0"},
      {"00FF", kThrows, "11111111", "0"},
      {"8", "1000", "1000", "0"},
      {"128", "10000000", "100101000", "0"},
      {"1G2", kThrows, "0", "0"},
      {"12a", kThrows, "100101010", "0"},
      {" 1", kThrows, "0", "0"},
      {"1 ", kThrows, "0", "0"},
      {"0x1F", kThrows, "0", "0"},
      {"-1", kThrows, "0", "0"},
      {"1\xD0\xB0", kThrows, "0", "0"},  // Cyrillic "а" is not a hexadecimal "a"
      {std::string("1\0", 2), kThrows, "0", "0"},
  };
  // clang-format on
  for (const Row& row : rows) {
    // PrintToString quotes and escapes the input, so a trailing space or a NUL byte stays visible
    // in a failure message.
    SCOPED_TRACE(testing::PrintToString(row.input));
    EXPECT_EQ(DecToBinOrThrows(row.input), row.from_dec);
    EXPECT_EQ(HexToBin(row.input), row.from_hex);
    EXPECT_EQ(OctToBin(row.input), row.from_oct);
  }
}

// Decimal drops leading zeros, but hexadecimal and octal keep one digit per group, counted from
// the right: "0000" is one group of four, giving "0", and two groups of three, giving "00". Empty
// and bad input also differ: decimal gives "0" for empty and "" for bad text, the other two the
// reverse.
TEST(FromBinary, EdgeCases) {
  struct Row {
    std::string input, to_dec, to_hex, to_oct;
  };
  // clang-format off
  const Row rows[] = {
      {"", "0", "", ""},
      {"0", "0", "0", "0"},
      {"00", "0", "0", "0"},
      {"0000", "0", "0", "00"},
      {"00000", "0", "00", "00"},
      {"00000001", "1", "01", "001"},
      {"1", "1", "1", "1"},
      {"10", "2", "2", "2"},
      {"0111", "7", "7", "07"},
      {"11111111", "255", "FF", "377"},
      {"100000000", "256", "100", "400"},
      {"1010101111001101", "43981", "ABCD", "125715"},
      {"102", "", "0", "0"},
      {"1x1", "", "0", "0"},
      {"11112111", "", "0", "0"},
      {" 1", "", "0", "0"},
      {"1 ", "", "0", "0"},
      {std::string("1\0", 2), "", "0", "0"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    EXPECT_EQ(BinToDec(row.input), row.to_dec);
    EXPECT_EQ(BinToHex(row.input), row.to_hex);
    EXPECT_EQ(BinToOct(row.input), row.to_oct);
  }
}

TEST(Radix, LongerThanAnyMachineInteger) {
  const std::string dec = "123456789012345678901234567890";
  const std::string bin =
      "1100011101110100100001111111101101100001101110011111000001110111001001110001111110000101011010010";
  EXPECT_EQ(DecToBin(dec), bin);
  EXPECT_EQ(BinToHex(bin), "18EE90FF6C373E0EE4E3F0AD2");
  EXPECT_EQ(BinToOct(bin), "143564417755415637016711617605322");
  EXPECT_EQ(BinToDec(bin), dec);
  EXPECT_EQ(HexToBin("18EE90FF6C373E0EE4E3F0AD2"), bin);
  EXPECT_EQ(HexToBin("18ee90ff6c373e0ee4e3f0ad2"), bin);
  EXPECT_EQ(OctToBin("143564417755415637016711617605322"), bin);

  // One more than the largest unsigned 64-bit value, where a machine integer would wrap to zero.
  const std::string two_to_64 = "1" + std::string(64, '0');
  EXPECT_EQ(BinToDec(two_to_64), "18446744073709551616");
  EXPECT_EQ(BinToHex(two_to_64), "1" + std::string(16, '0'));
  // The 65 digits split into a leading "10" and 21 groups of three zeros, hence the 2.
  EXPECT_EQ(BinToOct(two_to_64), "2" + std::string(21, '0'));
  EXPECT_EQ(DecToBin("18446744073709551616"), two_to_64);
}

TEST(GroupLookup, ByValueAndOnlySetsError) {
  for (unsigned v = 0; v < 16; ++v) {
    const std::string group = reference::kHexPatterns[v];
    bool error = false;
    EXPECT_EQ(BinGroupToHex(group, error), "0123456789ABCDEF"[v]);
    EXPECT_FALSE(error);
    if (v < 8) {
      // Values below 8 start with a zero in the four-digit pattern, so dropping it leaves the
      // octal group: 5 is "0101", then "101".
      EXPECT_EQ(BinGroupToOct(group.substr(1), error), "01234567"[v]);
      EXPECT_FALSE(error);
    }
  }
  // A foreign group sets the flag and gives '0'; a good group after it
  // leaves the flag set.
  for (const std::string bad : {"0021", "01", "00001", "", "1a11", " 111"}) {
    bool error = false;
    EXPECT_EQ(BinGroupToHex(bad, error), '0') << bad;
    EXPECT_TRUE(error) << bad;
    // A caller can therefore convert many groups with one flag and test it once at the end.
    EXPECT_EQ(BinGroupToHex("1111", error), 'F');
    EXPECT_TRUE(error);
  }
  bool error = false;
  // Four digits make a good hexadecimal group but have the wrong width for octal.
  EXPECT_EQ(BinGroupToOct("1111", error), '0');
  EXPECT_TRUE(error);
  EXPECT_EQ(BinGroupToOct("111", error), '7');
  EXPECT_TRUE(error);
}

// Random numbers, with and without leading zeros, against the slow
// digit-text reference.
class RandomNumbers : public testing::Test {
 protected:
  std::string Zeros() { return std::string(std::uniform_int_distribution<int>(0, 5)(rng_), '0'); }
  // Binary of bin_length digits to hexadecimal and octal, and hexadecimal
  // and octal of `length` digits to binary, each with leading zeros.
  void ExpectGroups(std::size_t bin_length, std::size_t length) {
    const std::string bin = Zeros() + support::RandomDigits(rng_, bin_length, "01");
    // The reference keeps leading zero groups, so this also checks the number of digits, not just
    // the value.
    EXPECT_EQ(BinToHex(bin), reference::BinToGroups(bin, 4)) << bin;
    EXPECT_EQ(BinToOct(bin), reference::BinToGroups(bin, 3)) << bin;
    const std::string hex = Zeros() + support::RandomDigits(rng_, length, "0123456789ABCDEFabcdef");
    const std::string oct = Zeros() + support::RandomDigits(rng_, length, "01234567");
    EXPECT_EQ(HexToBin(hex), reference::GroupsToBin(hex, 4));
    EXPECT_EQ(OctToBin(oct), reference::GroupsToBin(oct, 3));
  }

  // The fixture is built anew for each test, so each one starts from this seed whichever tests ran
  // before it.
  std::mt19937 rng_{2024};
};

TEST_F(RandomNumbers, MatchDigitTextReference) {
  for (std::size_t length = 1; length <= 260; length += 7) {
    const std::string dec = Zeros() + support::RandomDigits(rng_, length, "0123456789");
    SCOPED_TRACE(dec);
    EXPECT_EQ(DecToBin(dec), reference::DecToBin(dec));

    const std::string bin = Zeros() + support::RandomDigits(rng_, length * 3, "01");
    EXPECT_EQ(BinToDec(bin), reference::BinToDec(bin));
    ExpectGroups(length * 3, length);
  }
}

// Every short length, so that the 24-digit chunks of the binary side end at
// each offset, with and without leading zeros, both ways.
TEST_F(RandomNumbers, GroupsAtEveryLengthMatchTheReference) {
  // A chunk of 24 binary digits is six hexadecimal or eight octal digits; 80 goes past three whole
  // chunks.
  for (std::size_t length = 1; length <= 80; ++length) ExpectGroups(length, length);
}

// Larger numbers against GMP read and written in each base directly.
TEST_F(RandomNumbers, MatchGmpAndRoundTrip) {
  for (std::size_t length : {300, 1000, 2500, 4000}) {
    // The first digit is never zero, so the text is canonical and BinToDec must return exactly it.
    const std::string dec =
        support::RandomDigits(rng_, 1, "123456789") + support::RandomDigits(rng_, length - 1, "0123456789");
    SCOPED_TRACE(length);
    const std::string bin = DecToBin(Zeros() + dec);
    EXPECT_EQ(bin, support::GmpConvert(dec, 10, 2));
    EXPECT_EQ(BinToDec(bin), dec);
    EXPECT_EQ(BinToDec(Zeros() + bin), dec);

    const std::string hex = BinToHex(bin);
    const std::string oct = BinToOct(bin);
    // GMP writes upper-case digits for a negative base, which is the case BinToHex uses.
    EXPECT_EQ(hex, support::GmpConvert(dec, 10, -16));
    EXPECT_EQ(oct, support::GmpConvert(dec, 10, 8));
    EXPECT_EQ(HexToBin(hex), bin);
    EXPECT_EQ(OctToBin(oct), bin);

    // Leading zero bits keep whole zero groups, which convert back to the
    // canonical binary text.
    const std::string padded = std::string(9, '0') + bin;
    EXPECT_EQ(HexToBin(BinToHex(padded)), bin);
    EXPECT_EQ(OctToBin(BinToOct(padded)), bin);
    // Both sizes are the digit count divided by the group width, rounded up: 10 binary digits
    // would need 3 hexadecimal and 4 octal digits.
    EXPECT_EQ(BinToHex(padded).size(), (padded.size() + 3) / 4);
    EXPECT_EQ(BinToOct(padded).size(), (padded.size() + 2) / 3);
  }
}

}  // namespace
