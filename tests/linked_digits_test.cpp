// SPDX-License-Identifier: GPL-3.0-or-later
// Which digits of one field hold the bits of digits selected in another:
// nibble and octal boundaries that do not line up, leading zeros that hold
// no bits of the other text, whole numbers, decimal linking to nothing,
// and places far from the left end of a long text.
#include <gtest/gtest.h>

#include <string>

#include "fields/linked_digits.h"

namespace {

using fields::DigitRange;

struct LinkCase {
  const char* name;
  std::size_t sourceLength;
  DigitRange selected;
  unsigned sourceBase;
  std::size_t targetLength;
  unsigned targetBase;
  DigitRange expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedDigitsTest : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedDigitsTest, MarksTheDigitsHoldingTheSelectedBits) {
  const LinkCase& c = GetParam();
  const DigitRange marked =
      fields::LinkedDigits(c.sourceLength, c.selected, c.sourceBase, c.targetLength, c.targetBase);
  EXPECT_EQ(marked.from, c.expected.from);
  EXPECT_EQ(marked.to, c.expected.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkedDigitsTest,
    testing::Values(
        // FF = 11111111 = 377
        LinkCase{"LowHexDigitIsFourLowBits", 2, {1, 2}, 16, 8, 2, {4, 8}},
        LinkCase{"LowHexDigitSharesTwoOctalDigits", 2, {1, 2}, 16, 3, 8, {1, 3}},
        LinkCase{"HighHexDigitIsFourBits", 2, {0, 1}, 16, 8, 2, {0, 4}},
        LinkCase{"HighHexDigitSharesTheTopOctalDigits", 2, {0, 1}, 16, 3, 8, {0, 2}},
        // 1F = 11111 = 37: the high digit's bits run past the shorter texts' ends.
        LinkCase{"BitsAboveTheTopDigitAreCut", 2, {0, 1}, 16, 5, 2, {0, 1}},
        LinkCase{"OctalTopDigitCutToTheText", 2, {0, 1}, 16, 2, 8, {0, 1}},
        // 00FF = 11111111: leading zeros hold bits no other text has.
        LinkCase{"LeadingZeroGroupMarksNothing", 4, {0, 2}, 16, 8, 2, {0, 0}},
        LinkCase{"LeadingZeroAndDigitMarkTheDigitOnly", 4, {1, 3}, 16, 8, 2, {0, 4}},
        LinkCase{"BinaryLeadingZerosMarkNothing", 9, {0, 1}, 2, 2, 16, {0, 0}},
        // ABC = 101010111100 = 5274
        LinkCase{"WholeNumberMarksWholeBinary", 3, {0, 3}, 16, 12, 2, {0, 12}},
        LinkCase{"WholeNumberMarksWholeOctal", 3, {0, 3}, 16, 4, 8, {0, 4}},
        // 777 = 1FF
        LinkCase{"OctalTopDigitSpansTwoHexDigits", 3, {0, 1}, 8, 3, 16, {0, 2}},
        LinkCase{"OctalLowDigitIsInTheLowHexDigit", 3, {2, 3}, 8, 3, 16, {2, 3}},
        LinkCase{"OctalDigitIsThreeBits", 3, {1, 2}, 8, 9, 2, {3, 6}},
        // 101010 = 2A
        LinkCase{"OneBitIsInOneHexDigit", 6, {2, 3}, 2, 2, 16, {1, 2}},
        LinkCase{"BitsAcrossANibbleBoundaryMarkTwoHexDigits", 6, {1, 3}, 2, 2, 16, {0, 2}},
        LinkCase{"DecimalSelectionMarksNothing", 3, {0, 3}, 10, 8, 2, {0, 0}},
        LinkCase{"DecimalFieldIsNeverMarked", 2, {0, 2}, 16, 3, 10, {0, 0}},
        LinkCase{"EmptySelectionMarksNothing", 2, {1, 1}, 16, 8, 2, {0, 0}},
        LinkCase{"SelectionPastTheEndIsCut", 2, {1, 9}, 16, 8, 2, {4, 8}},
        LinkCase{"EmptyTargetHasNothingToMark", 2, {0, 2}, 16, 0, 2, {0, 0}},
        // 2^1,000,000: a 1 and a million zeros in binary, 1 and 250,000 zeros in hex.
        LinkCase{"TopBitOfAMillionLandsOnTheTopHexDigit", 1'000'001, {0, 1}, 2, 250'001, 16, {0, 1}},
        LinkCase{"LowBitOfAMillionLandsOnTheLastHexDigit",
                 1'000'001,
                 {1'000'000, 1'000'001},
                 2,
                 250'001,
                 16,
                 {250'000, 250'001}},
        LinkCase{"MiddleHexDigitOfAMillionBits", 250'001, {125'000, 125'001}, 16, 1'000'001, 2, {499'997, 500'001}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(DigitsTest, BitsPerDigitAndGroupSizes) {
  struct Case {
    unsigned base;
    unsigned bits;
    std::size_t group;
  };
  const Case cases[] = {{16, 4, 4}, {10, 0, 3}, {8, 3, 3}, {2, 1, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(fields::BitsPerDigit(c.base), c.bits) << c.base;
    EXPECT_EQ(fields::DigitGroupSize(c.base), c.group) << c.base;
  }
}

}  // namespace
