// SPDX-License-Identifier: GPL-3.0-or-later
// Slow, literal digit-text arithmetic used as an independent reference:
// digit-by-digit carries, repeated halving and repeated doubling, with the
// hexadecimal and octal digit patterns compared as strings. Nothing here
// shares code with the library under test. Only for a few hundred digits.
#pragma once

#include <algorithm>
#include <string>

namespace reference {

inline std::string Add(std::string a, const std::string& b) {
  a.insert(0, b.size() > a.size() ? b.size() - a.size() : 0, '0');
  int carry = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::size_t k = a.size() - 1 - i;
    const int s = (a[k] - '0') + (b[b.size() - 1 - i] - '0') + carry;
    a[k] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  for (std::size_t k = a.size() - b.size(); carry != 0 && k-- > 0;) {
    const int s = (a[k] - '0') + carry;
    a[k] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  if (carry != 0) a.insert(0, "1");
  return a;
}

inline std::string Strip(const std::string& text) {
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

// Halves a decimal text, returning the remainder.
inline int Halve(std::string& text) {
  int rest = 0;
  for (char& c : text) {
    const int v = 10 * rest + (c - '0');
    c = static_cast<char>('0' + v / 2);
    rest = v % 2;
  }
  text = Strip(text);
  return rest;
}

inline std::string DecToBin(std::string text) {
  text = Strip(text);
  std::string bits;
  while (text != "0") bits.push_back(static_cast<char>('0' + Halve(text)));
  std::reverse(bits.begin(), bits.end());
  return bits.empty() ? "0" : bits;
}

// Horner's rule in decimal text: sum = 2 * sum + bit.
inline std::string BinToDec(const std::string& bits) {
  std::string sum = "0";
  for (const char bit : bits) sum = Add(Add(sum, sum), bit == '1' ? "1" : "0");
  return Strip(sum);
}

inline std::string PowerOfTwo(int n) {
  std::string text = "1";
  for (int i = 0; i < n; ++i) text = Add(text, text);
  return text;
}

inline const char* const kHexPatterns[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                             "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

// Binary text through the pattern table, left-padded to whole groups.
inline std::string BinToGroups(std::string bits, std::size_t width) {
  bits.insert(0, (width - bits.size() % width) % width, '0');
  std::string out;
  for (std::size_t i = 0; i < bits.size(); i += width) {
    const std::string group = bits.substr(i, width);
    for (int d = 0; d < 16; ++d) {
      if (std::string(kHexPatterns[d]).substr(4 - width) == group) {
        out.push_back("0123456789ABCDEF"[d]);
        break;
      }
    }
  }
  return out;
}

// Digits through the pattern table; `width` 4 for hexadecimal, 3 for octal.
inline std::string GroupsToBin(const std::string& digits, std::size_t width) {
  std::string bits = "0";
  for (const char c : digits) {
    const std::size_t d = std::string("0123456789ABCDEF").find(static_cast<char>(std::toupper(c)));
    bits += std::string(kHexPatterns[d]).substr(4 - width);
  }
  return Strip(bits);
}

}  // namespace reference
