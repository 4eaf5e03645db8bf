// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/linked_digits.h"

#include <algorithm>

namespace fields {

unsigned BitsPerDigit(unsigned base) {
  switch (base) {
    case 16: return 4;
    case 8: return 3;
    case 2: return 1;
    default: return 0;
  }
}

std::size_t DigitGroupSize(unsigned base) { return base == 16 || base == 2 ? 4 : 3; }

DigitRange LinkedDigits(std::size_t sourceLength, DigitRange selected, unsigned sourceBase, std::size_t targetLength,
                        unsigned targetBase) {
  const std::size_t sourceBits = BitsPerDigit(sourceBase), targetBits = BitsPerDigit(targetBase);
  selected.to = std::min(selected.to, sourceLength);
  if (sourceBits == 0 || targetBits == 0 || selected.empty()) return {};
  // Bits [low, high) of the number, from the places of the selected digits.
  const std::size_t low = (sourceLength - selected.to) * sourceBits;
  const std::size_t high = (sourceLength - selected.from) * sourceBits;
  // The target's places that hold any of them, cut to its length.
  const std::size_t placeLow = low / targetBits;
  const std::size_t placeHigh = std::min((high + targetBits - 1) / targetBits, targetLength);
  if (placeLow >= placeHigh) return {};
  return {targetLength - placeHigh, targetLength - placeLow};
}

}  // namespace fields
