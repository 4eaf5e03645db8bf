// SPDX-License-Identifier: GPL-3.0-or-later
// The tooltip's lengths text: digit grouping, the noun forms after each count,
// the empty field; and the bit length read from binary digits.
#include <gtest/gtest.h>

#include <string>

#include "fields/lengths.h"

namespace {

// U+00A0, the thousands separator.
const std::string kNb = "\u00A0";

// One row of the table below: the two counts passed to LengthsText and the whole text it must
// return. The counts are set independently, so a row can pair more digits than bits, as a number
// with leading zeros does.
struct TextCase {
  // Becomes the last part of the generated test's name, so it must be unique within the table and
  // hold no spaces or punctuation.
  const char* name;
  std::size_t digits;
  std::size_t bits;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase; without it a failing row would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class LengthsTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(LengthsTextTest, Reads) {
  // The comparison is byte for byte: an ordinary space where U+00A0 belongs between digit groups
  // fails the row.
  EXPECT_EQ(fields::LengthsText(GetParam().digits, GetParam().bits), GetParam().expected);
}

// The last two digits of a count pick the noun: 11 to 14 take the many form, so 111 gives "цифр"
// while 101 gives "цифра"; otherwise the last digit decides. For bits the singular and the many
// form are both "бит", so only counts such as 4, 23 or 3322 show a difference, "бита". The largest
// count, 2^64 - 1, needs a 64-bit size_t to compile.
INSTANTIATE_TEST_SUITE_P(
    Table, LengthsTextTest,
    testing::Values(
        TextCase{"EmptyFieldSaysSo", 0, 0, "Поле пусто"}, TextCase{"ZeroValueHasNoBits", 1, 0, "1 цифра, 0 бит"},
        TextCase{"LeadingZerosCountAsDigitsOnly", 3, 1, "3 цифры, 1 бит"},
        TextCase{"OneTakesSingular", 1, 1, "1 цифра, 1 бит"}, TextCase{"TwoToFourTakeFew", 2, 4, "2 цифры, 4 бита"},
        TextCase{"FiveToTwentyTakeMany", 5, 20, "5 цифр, 20 бит"},
        TextCase{"ElevenToFourteenTakeMany", 11, 14, "11 цифр, 14 бит"},
        TextCase{"TwentyOneTakesSingular", 21, 21, "21 цифра, 21 бит"},
        TextCase{"TwentyTwoTakesFew", 22, 23, "22 цифры, 23 бита"},
        TextCase{"HundredElevenToFourteenTakeMany", 111, 112, "111 цифр, 112 бит"},
        TextCase{"HundredOneTakesSingular", 101, 102, "101 цифра, 102 бита"},
        TextCase{"ThreeDigitsAreNotGrouped", 999, 999, "999 цифр, 999 бит"},
        TextCase{"ThousandsAreGrouped", 1000, 3322, "1" + kNb + "000 цифр, 3" + kNb + "322 бита"},
        TextCase{"MillionsHaveTwoSeparators", 1'000'000, 3'321'928,
                 "1" + kNb + "000" + kNb + "000 цифр, 3" + kNb + "321" + kNb + "928 бит"},
        TextCase{"LargestCountIsWhole", 18'446'744'073'709'551'615u, 1,
                 "18" + kNb + "446" + kNb + "744" + kNb + "073" + kNb + "709" + kNb + "551" + kNb + "615 цифр, 1 бит"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The length runs from the first 1 to the end: "00101" drops two zeros and gives 3. With no 1 at
// all, the empty string included, it is 0.
TEST(BitLengthTest, CountsDigitsAfterLeadingZeros) {
  struct Case {
    const char* binary;
    std::size_t bits;
  };
  // clang-format off
  const Case cases[] = {
      {"", 0}, {"0", 0}, {"0000", 0}, {"1", 1}, {"0001", 1}, {"101", 3}, {"00101", 3}, {"10000000", 8},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(fields::BitLength(c.binary), c.bits) << '"' << c.binary << '"';
}

// The tooltip's lines about one digit, the selection and the bits set.
struct LineCase {
  const char* name;
  // Already the finished result: the function under test is called while the table is built, and
  // the test body only compares two strings.
  std::string text;
  std::string expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TooltipLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TooltipLineTest, Reads) { EXPECT_EQ(GetParam().text, GetParam().expected); }

const std::string kDash = "\u2013";

// A hexadecimal place p covers bits 4p to 4p + 3, so place 9 reads 36–39; an octal one covers 3p
// to 3p + 2, so place 12 reads 36–38. A decimal place matches no whole bits and gets no range.
INSTANTIATE_TEST_SUITE_P(
    Table, TooltipLineTest,
    testing::Values(LineCase{"DecimalPlaceHasNoBits", fields::PlaceText(10, 37), "Разряд 37"},
                    LineCase{"BinaryPlaceIsABit", fields::PlaceText(2, 37), "Бит 37"},
                    LineCase{"HexPlaceHoldsFourBits", fields::PlaceText(16, 9), "Разряд 9: биты 36" + kDash + "39"},
                    LineCase{"OctalPlaceHoldsThreeBits", fields::PlaceText(8, 12), "Разряд 12: биты 36" + kDash + "38"},
                    LineCase{"LowestPlaceIsZero", fields::PlaceText(16, 0), "Разряд 0: биты 0" + kDash + "3"},
                    LineCase{"LargePlacesAreGrouped", fields::PlaceText(16, 1234),
                             "Разряд 1" + kNb + "234: биты 4" + kNb + "936" + kDash + "4" + kNb + "939"},
                    LineCase{"OneDigitSelected", fields::SelectionText(1), "Выделено: 1 цифра"},
                    LineCase{"FewDigitsSelected", fields::SelectionText(3), "Выделено: 3 цифры"},
                    LineCase{"ManyDigitsSelected", fields::SelectionText(12), "Выделено: 12 цифр"},
                    LineCase{"TwentyOneSelectedTakesSingular", fields::SelectionText(21), "Выделено: 21 цифра"},
                    LineCase{"ThousandsSelectedAreGrouped", fields::SelectionText(1000),
                             "Выделено: 1" + kNb + "000 цифр"},
                    LineCase{"NoBitsSet", fields::OnesText(0), "Единиц в двоичной записи: 0"},
                    LineCase{"BitsSetAreGrouped", fields::OnesText(1234), "Единиц в двоичной записи: 1" + kNb + "234"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CountOnesTest, CountsBitsSet) {
  struct Case {
    const char* binary;
    std::size_t ones;
  };
  const Case cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"0001", 1}, {"101101", 4}, {"11111111", 8}};
  // The quotes keep the empty string visible in a failure message, and EXPECT_EQ lets the
  // remaining rows run after one fails.
  for (const Case& c : cases) EXPECT_EQ(fields::CountOnes(c.binary), c.ones) << '"' << c.binary << '"';
}

}  // namespace
