// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/lengths.h"

#include <algorithm>

#include "fields/linked_digits.h"

namespace fields {
namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";

std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits left are a multiple of three: 1234567 breaks at i = 1
    // (6 left) and i = 4 (3 left). Without i > 0, 123456 would start with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += kNoBreakSpace;
    text += digits[i];
  }
  return text;
}

// The noun after a count: one (1, 21, 101), few (2-4, 22-24) or many (0, 5-20,
// 25-30, 111-114); 11 to 14 always take "many".
std::string_view Noun(std::size_t count, std::string_view one, std::string_view few, std::string_view many) {
  const std::size_t lastTwo = count % 100, last = count % 10;
  // Must come before the last-digit tests: 112 ends in 2 and would otherwise take `few`.
  if (lastTwo >= 11 && lastTwo <= 14) return many;
  if (last == 1) return one;
  if (last >= 2 && last <= 4) return few;
  return many;
}

}  // namespace

std::size_t BitLength(std::string_view binary) {
  const std::size_t first = binary.find_first_not_of('0');
  // "00101" gives 5 - 2 = 3. Empty or all-zero text yields npos, which must not enter the
  // subtraction.
  return first == std::string_view::npos ? 0 : binary.size() - first;
}

std::string LengthsText(std::size_t digits, std::size_t bits) {
  if (digits == 0) return "Поле пусто";
  std::string text = Grouped(digits);
  text += ' ';
  text += Noun(digits, "цифра", "цифры", "цифр");
  text += ", ";
  text += Grouped(bits);
  text += ' ';
  // The same form serves for one and many, so only counts like 2 or 23 differ.
  text += Noun(bits, "бит", "бита", "бит");
  return text;
}

std::size_t CountOnes(std::string_view binary) {
  // Leading zeros need no trimming here, unlike in BitLength.
  return static_cast<std::size_t>(std::count(binary.begin(), binary.end(), '1'));
}

std::string PlaceText(unsigned base, std::size_t place) {
  const unsigned bits = BitsPerDigit(base);
  if (bits == 1) return "Бит " + Grouped(place);
  std::string text = "Разряд " + Grouped(place);
  // With 3 bits per digit, place 5 covers bits 15 to 17. Zero bits per digit leaves just the
  // place.
  if (bits > 1) {
    // U+2013 EN DASH between the first and the last bit.
    text += ": биты " + Grouped(place * bits) + "\u2013" + Grouped(place * bits + bits - 1);
  }
  return text;
}

std::string SelectionText(std::size_t digits) {
  return "Выделено: " + Grouped(digits) + ' ' + std::string(Noun(digits, "цифра", "цифры", "цифр"));
}

std::string OnesText(std::size_t ones) { return "Единиц в двоичной записи: " + Grouped(ones); }

}  // namespace fields
