// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/huge_pages.h"

#include <gmp.h>
#include <sys/mman.h>

#include <cstdint>

namespace convert {

namespace {

// The functions GMP had before UseHugePagesForGmp.
void* (*g_allocate)(std::size_t) = nullptr;
void* (*g_reallocate)(void*, std::size_t, std::size_t) = nullptr;

// A long number's limbs are written soon after they are allocated.
void* Allocate(std::size_t bytes) {
  void* block = g_allocate(bytes);
  detail::AdviseHugePages(block, bytes);
  return block;
}

void* Reallocate(void* block, std::size_t old_bytes, std::size_t bytes) {
  // The block may have moved or grown, so the whole new range is advised, not just the added tail.
  block = g_reallocate(block, old_bytes, bytes);
  detail::AdviseHugePages(block, bytes);
  return block;
}

}  // namespace

void UseHugePagesForGmp() {
  // A second call would fetch Allocate itself as g_allocate, which would then call itself without
  // end.
  if (g_allocate != nullptr) return;
  void (*free)(void*, std::size_t) = nullptr;
  mp_get_memory_functions(&g_allocate, &g_reallocate, &free);
  mp_set_memory_functions(Allocate, Reallocate, free);
}

}  // namespace convert

namespace convert::detail {

void AdviseHugePages(void* data, std::size_t bytes) {
  if (bytes < kHugeAdviceBytes) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  constexpr std::uintptr_t kHugePage = detail::kHugePageBytes;
  // Rounds the start up and the end down: 4 MiB starting at address 3 MiB gives first = 4 MiB and
  // last = 6 MiB, one huge page.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1), last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::string LongText(std::size_t size, char fill) {
  std::string text;
  text.reserve(size);
  // reserve has fixed the buffer without filling it, and assign stays within that capacity, so the
  // advised memory is the memory written.
  AdviseHugePages(text.data(), size);
  text.assign(size, fill);
  return text;
}

}  // namespace convert::detail
