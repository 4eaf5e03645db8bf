// SPDX-License-Identifier: GPL-3.0-or-later
// Random digit texts for tests and benchmarks, the same every run for the
// same generator state.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace support {

// `count` characters drawn from `alphabet`; a leading '0' is as likely as any.
inline std::string RandomDigits(std::mt19937& rng, std::size_t count, std::string_view alphabet) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(count, '0');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

// A number of `count` digits that does not start with '0', the same every
// run for the same seed; `alphabet` starts with '0'.
inline std::string RandomNumber(std::size_t count, std::string_view alphabet, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text = RandomDigits(rng, count, alphabet);
  if (!text.empty() && text[0] == '0') text[0] = alphabet.back();
  return text;
}

}  // namespace support
