// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/lengths.h"

namespace fields {
namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";

std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += kNoBreakSpace;
    text += digits[i];
  }
  return text;
}

// The noun after a count: one (1, 21, 101), few (2-4, 22-24) or many (0, 5-20,
// 25-30, 111-114); 11 to 14 always take "many".
std::string_view Noun(std::size_t count, std::string_view one, std::string_view few, std::string_view many) {
  const std::size_t lastTwo = count % 100, last = count % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return many;
  if (last == 1) return one;
  if (last >= 2 && last <= 4) return few;
  return many;
}

}  // namespace

std::size_t BitLength(std::string_view binary) {
  const std::size_t first = binary.find_first_not_of('0');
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
  text += Noun(bits, "бит", "бита", "бит");
  return text;
}

}  // namespace fields
