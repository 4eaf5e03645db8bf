// SPDX-License-Identifier: GPL-3.0-or-later
// Every conversion routine on arbitrary bytes.
//
// The first byte picks the routine (low bits) and whether the rest of the
// input is first mapped into that routine's alphabet (high bit), so that both
// foreign bytes and long valid numbers are reached quickly. Each result must
// use only its alphabet, survive the round trip back, and, for short inputs,
// agree with the slow literal algorithms of tests/reference.h.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "convert/digit_strings.h"
#include "convert/radix.h"
#include "convert/tree.h"
#include "tests/reference.h"

#include "tests/fuzz/check.h"

namespace {

static_assert(std::is_base_of_v<std::invalid_argument, convert::InvalidDigit>);

constexpr std::string_view kBin = "01";
constexpr std::string_view kOct = "01234567";
constexpr std::string_view kDec = "0123456789";
constexpr std::string_view kHexUpper = "0123456789ABCDEF";
constexpr std::string_view kHexAny = "0123456789ABCDEFabcdef";

// Inputs longer than this skip the quadratic reference algorithms.
constexpr std::size_t kReferenceDigits = 200;
constexpr std::int32_t kMaxDivisor = 214748364;

bool Only(std::string_view text, std::string_view alphabet) {
  return text.find_first_not_of(alphabet) == std::string_view::npos;
}

// Index of the first byte outside the alphabet, or npos.
std::size_t FirstForeign(std::string_view text, std::string_view alphabet) { return text.find_first_not_of(alphabet); }

// No leading zeros, "0" for zero, "0" for "".
std::string Canonical(std::string_view text) { return reference::Strip(std::string(text)); }

bool IsCanonical(std::string_view text) { return !text.empty() && (text == "0" || text.front() != '0'); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The exception must name the first foreign byte of `text`.
bool NamesFirstForeign(const convert::InvalidDigit& e, std::string_view text) {
  const std::size_t index = FirstForeign(text, kDec);
  return index != std::string_view::npos && e.position() == index + 1 && e.character() == text[index];
}

// Binary sum of two canonical binary texts.
std::string BinaryAdd(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (std::size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    const int s = x + y + carry;
    sum.push_back(static_cast<char>('0' + s % 2));
    carry = s / 2;
  }
  std::string result(sum.rbegin(), sum.rend());
  return Canonical(result);
}

// Reads one byte of the parameters, 0 when they have run out.
std::uint8_t Take(std::string_view& rest) {
  if (rest.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(rest.front());
  rest.remove_prefix(1);
  return byte;
}

// Maps each byte into `alphabet`.
std::string Map(std::string_view text, std::string_view alphabet) {
  std::string out(text);
  for (char& c : out) c = alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  return out;
}

void FuzzDecToBin(const std::string& text) {
  if (!Only(text, kDec)) {
    try {
      (void)convert::DecToBin(text);
    } catch (const convert::InvalidDigit& e) {
      CHECK(NamesFirstForeign(e, text));
      return;
    }
    CHECK(!"DecToBin accepted a foreign byte");
  }
  const std::string bin = convert::DecToBin(text);
  CHECK(Only(bin, kBin));
  CHECK(IsCanonical(bin));
  CHECK(convert::BinToDec(bin) == Canonical(text));
  if (text.size() <= kReferenceDigits) CHECK(bin == reference::DecToBin(text));
}

void FuzzBinToDec(const std::string& text) {
  const std::string dec = convert::BinToDec(text);
  if (!Only(text, kBin)) {
    CHECK(dec.empty());
    return;
  }
  CHECK(Only(dec, kDec));
  CHECK(IsCanonical(dec));
  CHECK(convert::DecToBin(dec) == Canonical(text));
  if (text.size() <= kReferenceDigits) CHECK(dec == reference::BinToDec(text));
}

// HexToBin (width 4) or OctToBin (width 3).
void FuzzToBin(const std::string& text, std::size_t width) {
  const std::string_view alphabet = width == 4 ? kHexAny : kOct;
  const std::string bin = width == 4 ? convert::HexToBin(text) : convert::OctToBin(text);
  if (!Only(text, alphabet)) {
    CHECK(bin == "0");
    return;
  }
  CHECK(Only(bin, kBin));
  CHECK(IsCanonical(bin));
  const std::string back = width == 4 ? convert::BinToHex(bin) : convert::BinToOct(bin);
  CHECK(back == Canonical(Upper(text)));
  if (text.size() <= kReferenceDigits) CHECK(bin == reference::GroupsToBin(text, width));
}

// BinToHex (width 4) or BinToOct (width 3).
void FuzzFromBin(const std::string& text, std::size_t width) {
  const std::string digits = width == 4 ? convert::BinToHex(text) : convert::BinToOct(text);
  if (!Only(text, kBin)) {
    CHECK(digits == "0");
    return;
  }
  CHECK(Only(digits, width == 4 ? kHexUpper : kOct));
  CHECK(digits.size() == (text.size() + width - 1) / width);
  const std::string back = width == 4 ? convert::HexToBin(digits) : convert::OctToBin(digits);
  CHECK(back == Canonical(text));
  CHECK(digits == reference::BinToGroups(text, width));
}

// a + b through AddDecimal, checked against the reference when short.
std::string Add(const std::string& a, const std::string& b) {
  std::string sum;
  convert::AddDecimal(a, b, sum);
  if (a.size() <= kReferenceDigits && b.size() <= kReferenceDigits) CHECK(sum == reference::Add(a, b));
  return sum;
}

// quotient * k by doubling and adding.
std::string Multiply(std::string addend, std::int32_t k) {
  std::string product = "0";
  for (; k != 0; k >>= 1) {
    if (k & 1) product = Add(product, addend);
    addend = Add(addend, addend);
  }
  return Canonical(product);
}

void FuzzDivide(std::string_view params, bool alias) {
  // Five parameter bytes: a kind, then four bytes of divisor.
  const std::uint8_t kind = Take(params);
  std::uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw = raw << 8 | Take(params);
  std::int32_t divisor;
  if (kind % 4 == 0) {
    // Any 32-bit value, in range or not.
    std::memcpy(&divisor, &raw, sizeof divisor);
  } else if (kind % 4 == 3) {
    divisor = static_cast<std::int32_t>(raw % kMaxDivisor) + 1;
  } else {
    divisor = static_cast<std::int32_t>(raw & 0xFF) + 1;  // 1..256
  }
  std::string text(params);
  std::string quotient = alias ? text : "junk";
  std::int32_t remainder = -1;

  const bool in_range = divisor >= 1 && divisor <= kMaxDivisor;
  if (!in_range || !Only(text, kDec)) {
    try {
      convert::DivideDecimal(alias ? quotient : text, divisor, quotient, remainder);
    } catch (const std::out_of_range&) {
      CHECK(!in_range);
      return;
    } catch (const convert::InvalidDigit& e) {
      CHECK(NamesFirstForeign(e, text));
      return;
    }
    CHECK(!"DivideDecimal accepted a bad divisor or a foreign byte");
  }

  convert::DivideDecimal(alias ? quotient : text, divisor, quotient, remainder);
  CHECK(Only(quotient, kDec));
  CHECK(IsCanonical(quotient));
  CHECK(remainder >= 0 && remainder < divisor);
  const std::string back = Canonical(Add(Multiply(quotient, divisor), std::to_string(remainder)));
  CHECK(back == Canonical(text));
  if (text.size() <= kReferenceDigits) {
    // The same through the reference alone: repeated doubling and adding.
    std::string product = "0", addend = quotient;
    for (std::int32_t k = divisor; k != 0; k >>= 1) {
      if (k & 1) product = reference::Add(product, addend);
      addend = reference::Add(addend, addend);
    }
    CHECK(reference::Strip(reference::Add(product, std::to_string(remainder))) == Canonical(text));
  }
}

void FuzzAdd(std::string_view params, bool alias) {
  const std::uint8_t split = Take(params);
  const std::string text(params);
  const std::size_t at = text.empty() ? 0 : split % (text.size() + 1);
  const std::string a = text.substr(0, at), b = text.substr(at);

  std::string result = alias ? a : "junk";
  if (!Only(a, kDec) || !Only(b, kDec)) {
    try {
      convert::AddDecimal(alias ? result : a, b, result);
    } catch (const convert::InvalidDigit& e) {
      CHECK(NamesFirstForeign(e, a) || (Only(a, kDec) && NamesFirstForeign(e, b)));
      return;
    }
    CHECK(!"AddDecimal accepted a foreign byte");
  }

  convert::AddDecimal(alias ? result : a, b, result);
  CHECK(Only(result, kDec));
  const std::size_t width = std::max(a.size(), b.size());
  CHECK(result.size() == width || (result.size() == width + 1 && result.front() == '1'));
  if (a.size() <= kReferenceDigits && b.size() <= kReferenceDigits) {
    CHECK(result == reference::Add(a, b));
  } else {
    CHECK(convert::DecToBin(result) == BinaryAdd(convert::DecToBin(a), convert::DecToBin(b)));
  }
}

void FuzzPowerOfTwo(std::string_view params, bool wide) {
  std::int32_t n;
  if (wide) {
    // Any 32-bit value; non-negative ones are cut down to keep runs fast.
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | Take(params);
    std::memcpy(&n, &raw, sizeof n);
    if (n >= 0) n %= 32768;
  } else {
    n = Take(params);
    n = n << 8 | Take(params);
    n %= 4096;
    params.remove_prefix(std::min<std::size_t>(2, params.size()));
  }
  std::string result = "junk";
  if (n < 0) {
    try {
      convert::PowerOfTwo(n, result);
    } catch (const std::out_of_range&) {
      return;
    }
    CHECK(!"PowerOfTwo accepted a negative exponent");
  }
  convert::PowerOfTwo(n, result);
  CHECK(Only(result, kDec));
  CHECK(IsCanonical(result));
  // About 200 digits: 2^664 has 200.
  if (n <= 664) {
    CHECK(result == reference::PowerOfTwo(n));
  } else {
    CHECK(convert::DecToBin(result) == "1" + std::string(static_cast<std::size_t>(n), '0'));
  }
}

void FuzzGroup(const std::string& text, std::size_t width, bool error_before) {
  bool error = error_before;
  const char digit = width == 4 ? convert::BinGroupToHex(text, error) : convert::BinGroupToOct(text, error);
  if (text.size() != width || !Only(text, kBin)) {
    CHECK(digit == '0');
    CHECK(error);
    return;
  }
  CHECK(error == error_before);
  CHECK(std::string(1, digit) == reference::BinToGroups(text, width));
}

// The decimal conversion trees with leaves of 1 to 8 digits, so that short
// inputs make deep trees, against the conversions of short numbers (GMP's
// own), both ways; decimal text with foreign bytes is not the tree's input.
void FuzzTree(std::string_view params) {
  const std::size_t leaf = Take(params) % 8 + 1;
  const std::string text(params);
  if (text.empty() || !Only(text, kDec)) return;
  const std::string bin = convert::detail::TreeDecToBin(text, leaf);
  CHECK(bin == convert::DecToBin(text));
  CHECK(convert::detail::TreeBinToDec(bin, leaf, leaf) == Canonical(text));
  CHECK(convert::detail::TreeBinToDec("0" + bin, leaf, leaf) == Canonical(text));
}

enum Routine {
  kDecToBin,
  kBinToDec,
  kHexToBin,
  kOctToBin,
  kBinToHex,
  kBinToOct,
  kDivide,
  kDivideInPlace,
  kAdd,
  kAddInPlace,
  kPowerOfTwo,
  kPowerOfTwoWide,
  kGroupHex,
  kGroupOct,
  kGroupHexAfterError,
  kGroupOctAfterError,
  kTree,
  kRoutines
};

// The alphabet the routine's text is mapped into when asked to.
std::string_view InputAlphabet(int routine) {
  switch (routine) {
    case kDecToBin:
    case kDivide:
    case kDivideInPlace:
    case kAdd:
    case kAddInPlace:
    case kTree: return kDec;
    case kHexToBin: return kHexAny;
    case kOctToBin: return kOct;
    default: return kBin;
  }
}

// Routines with leading parameter bytes, which are never mapped.
std::size_t ParameterBytes(int routine) {
  switch (routine) {
    case kDivide:
    case kDivideInPlace: return 5;
    case kAdd:
    case kAddInPlace:
    case kTree: return 1;
    case kPowerOfTwo:
    case kPowerOfTwoWide: return 4;
    default: return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int routine = (data[0] & 0x7F) % kRoutines;
  const bool mapped = (data[0] & 0x80) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  // The first ParameterBytes stay raw; only the text after them is mapped.
  std::string input(rest);
  if (mapped) {
    const std::size_t keep = std::min(ParameterBytes(routine), input.size());
    input = input.substr(0, keep) + Map(rest.substr(keep), InputAlphabet(routine));
  }
  // Divide and Add take their parameters from the front; the text follows.
  const std::string_view params = input;

  switch (routine) {
    case kDecToBin: FuzzDecToBin(input); break;
    case kBinToDec: FuzzBinToDec(input); break;
    case kHexToBin: FuzzToBin(input, 4); break;
    case kOctToBin: FuzzToBin(input, 3); break;
    case kBinToHex: FuzzFromBin(input, 4); break;
    case kBinToOct: FuzzFromBin(input, 3); break;
    case kDivide: FuzzDivide(params, false); break;
    case kDivideInPlace: FuzzDivide(params, true); break;
    case kAdd: FuzzAdd(params, false); break;
    case kAddInPlace: FuzzAdd(params, true); break;
    case kPowerOfTwo: FuzzPowerOfTwo(params, false); break;
    case kPowerOfTwoWide: FuzzPowerOfTwo(params, true); break;
    case kGroupHex: FuzzGroup(input, 4, false); break;
    case kGroupOct: FuzzGroup(input, 3, false); break;
    case kGroupHexAfterError: FuzzGroup(input, 4, true); break;
    case kGroupOctAfterError: FuzzGroup(input, 3, true); break;
    case kTree: FuzzTree(params); break;
  }
  return 0;
}
