// SPDX-License-Identifier: GPL-3.0-or-later
// CHECK for the fuzz targets: a failed check is a crash that libFuzzer
// records, with the condition printed first.
#pragma once

#include <cstdio>

#define CHECK(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                                  \
    }                                                                                    \
  } while (false)
