// SPDX-License-Identifier: GPL-3.0-or-later
// GMP reading and writing the text in each base directly: the reference the
// conversions are checked and measured against. Link GMP::gmp.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <string>

namespace support {

// `digits` (valid, non-empty) read in base `from`, written in base `to`; a
// negative `to` writes upper-case letters.
inline std::string GmpConvert(const std::string& digits, int from, int to) {
  mpz_t value;
  mpz_init_set_str(value, digits.c_str(), from);
  char* raw = mpz_get_str(nullptr, to, value);
  std::string text(raw);
  void (*free_function)(void*, std::size_t) = nullptr;
  mp_get_memory_functions(nullptr, nullptr, &free_function);
  free_function(raw, text.size() + 1);
  mpz_clear(value);
  return text;
}

}  // namespace support
