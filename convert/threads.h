// SPDX-License-Identifier: GPL-3.0-or-later
// How many threads one long decimal conversion may use.
//
// Decimal <-> binary conversions of long numbers split the work in halves
// and run halves side by side on oneTBB's worker threads, the calling
// thread working with them. The default is the machine's core count, at
// most four. One thread runs everything on the calling thread and gives the
// same results as any other count, digit for digit.
#pragma once

namespace convert {

// Sets the number of threads (at least 1; larger values are capped at 64).
// Must not be called while a conversion is running on another thread.
void SetConversionThreads(int threads);

// The number of threads a conversion uses now.
int ConversionThreads();

}  // namespace convert
