// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: long buffers in transparent huge
// pages.
//
// The first touch of a fresh 4 KiB page costs about 14 us on these
// machines, against about 190 us for a 2 MiB page: writing 136 million
// binary digits into fresh memory took 0.45 s of page faults alone, a third
// of the conversion of the largest known prime. The kernel backs a range
// with huge pages, where it has them, once madvise(MADV_HUGEPAGE) asks for
// it (the "madvise" setting of /sys/kernel/mm/transparent_hugepage/enabled,
// and "always" does it anyway); elsewhere the advice is ignored. Only whole
// 2 MiB pages inside a buffer are advised, so a buffer never holds more
// memory than its size.
#pragma once

#include <cstddef>
#include <string>

namespace convert {

// Has GMP's blocks of long numbers advised too: wraps the memory functions
// GMP has at the time (mp_set_memory_functions), which still allocate and
// free every block. To be called once at start-up, before any other thread
// may use GMP; without it only the library's own buffers are advised.
void UseHugePagesForGmp();

}  // namespace convert

namespace convert::detail {

// The size of a transparent huge page on x86-64.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Buffers from this size up are advised.
inline constexpr std::size_t kHugeAdviceBytes = std::size_t{4} << 20;

// Asks for huge pages over the 2 MiB pages wholly inside [data, data +
// bytes), when bytes >= kHugeAdviceBytes; best effort, never fails.
void AdviseHugePages(void* data, std::size_t bytes);

// `size` copies of `fill`, its buffer advised before it is first written.
std::string LongText(std::size_t size, char fill);

}  // namespace convert::detail
