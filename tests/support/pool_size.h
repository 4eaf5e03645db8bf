// SPDX-License-Identifier: GPL-3.0-or-later
// Sets the conversion pool's size for one test and puts the earlier size
// back at its end.
#pragma once

#include "convert/threads.h"

namespace support {

class PoolSize {
 public:
  explicit PoolSize(int threads) : saved_(convert::ConversionThreads()) { convert::SetConversionThreads(threads); }
  ~PoolSize() { convert::SetConversionThreads(saved_); }
  PoolSize(const PoolSize&) = delete;
  PoolSize& operator=(const PoolSize&) = delete;

 private:
  int saved_;
};

}  // namespace support
