// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/digit_strings.h"

#include <cstdio>
#include <utility>

#include "convert/bignum.h"

namespace convert {
namespace {

constexpr std::int32_t kMaxDivisor = 214748364;  // 10 * (d - 1) + 9 < 2^31

std::string Describe(std::string_view text, std::size_t index) {
  const auto byte = static_cast<unsigned char>(text[index]);
  char shown[64];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(shown, sizeof shown, "'%c' (0x%02X)", byte, byte);
  } else {
    std::snprintf(shown, sizeof shown, "byte 0x%02X", byte);
  }
  return "not a decimal digit: " + std::string(shown) + " at position " + std::to_string(index + 1);
}

}  // namespace

InvalidDigit::InvalidDigit(std::string_view text, std::size_t index)
    : std::invalid_argument(Describe(text, index)), character_(text[index]), position_(index + 1) {}

void DivideDecimal(std::string dividend, std::int32_t divisor, std::string& quotient, std::int32_t& remainder) {
  remainder = 0;
  if (divisor < 1 || divisor > kMaxDivisor) {
    throw std::out_of_range("DivideDecimal: divisor " + std::to_string(divisor) + " is outside 1.." +
                            std::to_string(kMaxDivisor));
  }
  // Long division, most significant digit first: each dividend digit gives
  // one quotient digit, which is below 10 because remainder < divisor.
  std::int32_t rest = 0;
  for (std::size_t i = 0; i < dividend.size(); ++i) {
    const char c = dividend[i];
    if (c < '0' || c > '9') throw InvalidDigit(dividend, i);
    const std::int32_t value = 10 * rest + (c - '0');
    const std::int32_t digit = value / divisor;
    rest = value - digit * divisor;
    dividend[i] = static_cast<char>('0' + digit);
  }
  remainder = rest;
  // Canonical quotient: leading zeros go in one erase; all zeros (or an
  // empty dividend) leave exactly "0".
  const std::size_t first = dividend.find_first_not_of('0');
  if (first == std::string::npos) {
    dividend = "0";
  } else {
    dividend.erase(0, first);
  }
  quotient = std::move(dividend);
}

void AddDecimal(std::string a, std::string b, std::string& result) {
  detail::CheckDecimal(a);
  detail::CheckDecimal(b);
  // The sum keeps the longer input's width, so add the shorter into the
  // longer: digits above the shorter one change only while a carry runs.
  if (b.size() > a.size()) std::swap(a, b);
  std::size_t i = a.size();
  int carry = 0;
  for (std::size_t j = b.size(); j-- > 0;) {
    --i;
    const int sum = (a[i] - '0') + (b[j] - '0') + carry;
    carry = sum >= 10 ? 1 : 0;
    a[i] = static_cast<char>('0' + sum - 10 * carry);
  }
  while (carry != 0 && i > 0) {
    --i;
    if (a[i] == '9') {
      a[i] = '0';
    } else {
      ++a[i];
      carry = 0;
    }
  }
  if (carry != 0) a.insert(a.begin(), '1');
  result = std::move(a);
}

void PowerOfTwo(std::int32_t n, std::string& result) {
  if (n < 0) throw std::out_of_range("PowerOfTwo: negative exponent " + std::to_string(n));
  result = detail::PowerOfTwoDecimal(static_cast<std::uint32_t>(n));
}

}  // namespace convert
