// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between binary text and hexadecimal, decimal and octal text.
//
// Binary is the hub: every conversion has binary on one side. Results use
// upper-case letters only. A byte outside the input's alphabet is reported in
// band, never by a message: "0" from HexToBin, OctToBin, BinToHex and BinToOct,
// "" from BinToDec. DecToBin instead throws InvalidDigit (digit_strings.h).
//
// The window uses the six conversions. BinGroupToHex and BinGroupToOct, the
// lookup of one group of digits, state the grouping rule one group at a
// time: the tests and the fuzzer use them as the reference that BinToHex
// and BinToOct are compared with.
#pragma once

#include <string>
#include <string_view>

namespace convert {

// Canonical binary of a decimal text; "", "0" and "000" all give "0".
std::string DecToBin(std::string_view text);
// Canonical decimal of a binary text; "" gives "0".
std::string BinToDec(std::string_view text);
// Canonical binary of a hexadecimal text; "a".."f" count as "A".."F".
std::string HexToBin(std::string_view text);
// Canonical binary of an octal text.
std::string OctToBin(std::string_view text);
// One hexadecimal (octal) digit for every group of four (three) binary digits,
// counted from the right: leading zero groups are kept ("00000001" -> "01"),
// and "" gives "".
std::string BinToHex(std::string_view text);
std::string BinToOct(std::string_view text);

// The digit of one group of exactly four (three) binary digits. Any other
// group sets error and gives '0'; error is never cleared.
char BinGroupToHex(std::string group, bool& error);
char BinGroupToOct(std::string group, bool& error);

}  // namespace convert
