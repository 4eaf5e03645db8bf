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

// Makes the conversions this thread runs from now on background work: the
// thread itself, and the oneTBB workers while they work on its conversions,
// run at a lower CPU priority (nice +5 on Linux; elsewhere nothing
// changes). A long conversion beside a window then leaves a core to the
// window and the display server whenever they need one, and still takes all
// the time they leave; against other programs' work it gets about a third
// of its share. Raising a thread back needs privileges: this thread, and a
// worker once lowered, stay lowered.
void RunConversionsInBackground();

namespace detail {
// Whether RunConversionsInBackground was called on this thread.
bool InBackground();
// Lowers the calling thread's CPU priority as above.
void LowerThisThread();
}  // namespace detail

}  // namespace convert
