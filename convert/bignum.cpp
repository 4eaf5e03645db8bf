#include "convert/bignum.h"

#include <gmp.h>

#include <cassert>
#include <cstring>

#include "convert/digit_strings.h"

namespace convert::detail {
namespace {

// Owns one mpz_t for the length of a call.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  ~Integer() { mpz_clear(value_); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// Writes the digits straight into the string's buffer: no copy through a
// GMP-allocated block. A negative base asks GMP for upper-case letters.
// mpz_sizeinbase gives the exact digit count or one more (never fewer), and
// the value is never negative, so no room for a minus sign is needed: the
// + 1 is for the terminating null mpz_get_str writes. Because the count may
// be one too many, the length is read back from that null.
std::string ToText(mpz_ptr value, int base) {
  std::string text(mpz_sizeinbase(value, base) + 1, '\0');
  mpz_get_str(text.data(), base > 10 ? -base : base, value);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

void CheckDecimal(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw InvalidDigit(text, i);
  }
}

std::string Rebase(std::string_view digits, int from, int to) {
  Integer value;
  // mpz_set_str needs a terminated string; the caller's view may not be one.
  const std::string terminated(digits);
  // 0 for a valid number; the digits were checked against the base before.
  [[maybe_unused]] const int status = mpz_set_str(value.get(), terminated.c_str(), from);
  assert(status == 0);
  return ToText(value.get(), to);
}

std::string PowerOfTwoDecimal(std::uint32_t n) {
  Integer value;
  mpz_setbit(value.get(), n);
  return ToText(value.get(), 10);
}

}  // namespace convert::detail
