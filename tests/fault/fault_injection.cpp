// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fault/fault_injection.h"

#include <errno.h>
#include <execinfo.h>
#include <gmp.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Functions of this library: skipped when looking for whose allocation it is.
#define FAULT_SELF __attribute__((noinline, section("fault_self")))

extern "C" {
// The allocator underneath: AddressSanitizer's when it is loaded, else glibc's.
void* __interceptor_malloc(std::size_t) __attribute__((weak));
// A weak symbol that nothing defines has a null address, which is how the Real functions below
// tell whether AddressSanitizer is loaded.
void* __interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
void* __interceptor_realloc(void*, std::size_t) __attribute__((weak));
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// Bounds of the two sections, from the linker.
extern const char __start_fault_harness[];
extern const char __stop_fault_harness[];
// The linker defines __start_ and __stop_ symbols by appending the section's name, so these must
// stay spelled like the sections in FAULT_SELF and FAULT_HARNESS.
extern const char __start_fault_self[];
extern const char __stop_fault_self[];
}

namespace convert::detail {
// The address-space probe's hook (convert/arithmetic.cpp).
bool RefuseAddressSpace(std::size_t bytes);
}  // namespace convert::detail

namespace fault {
namespace {

// Goes straight to the underlying allocator. Calling plain malloc here would re-enter the
// replacement below, which itself ends in this function.
void* RealMalloc(std::size_t size) {
  return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}
void* RealCalloc(std::size_t count, std::size_t size) {
  return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
void* RealRealloc(void* block, std::size_t size) {
  return __interceptor_realloc != nullptr ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

// The gate for all counting: while it is false, allocations and probes pass through without
// touching the counters.
std::atomic<bool> armed{false};
// Compared with numbers that start at 1, so 0 matches no allocation.
std::atomic<std::uint64_t> failAt{0};
std::atomic<std::uint64_t> counted{0};
std::atomic<bool> failed{false};
std::atomic<std::uint64_t> probes{0};
std::atomic<std::uint64_t> gmpBlocks{0};
std::atomic<std::uint64_t> gmpBeforeProbe{0};
// Set while this thread walks its stack: what the walk allocates is not counted.
thread_local bool walking = false;

// The code of every loaded object, by what its frames mean for counting.
enum class Code { kProgram, kPassThrough, kOther };
// Half-open: begin belongs to the range, end is the first address past it.
struct Range {
  std::uintptr_t begin;
  std::uintptr_t end;
  Code code;
};
// A fixed table, so recording ranges needs no allocation. Segments beyond the limit are dropped,
// and code in them is then classified as kOther.
constexpr std::size_t kMaxRanges = 512;
Range ranges[kMaxRanges];
std::size_t rangeCount = 0;

// Libraries that pass std::bad_alloc on to their caller unharmed.
bool PassesExceptions(const char* name) {
  static const char* const kNames[] = {"libc.so",  "libm.so",  "libstdc++",  "libgcc_s",  "libasan",
                                       "libubsan", "ld-linux", "libQt6Core", "linux-vdso"};
  // A substring match on the whole path, so version suffixes do not matter: "/usr/lib/libc.so.6"
  // matches "libc.so".
  for (const char* known : kNames) {
    if (std::strstr(name, known) != nullptr) return true;
  }
  return false;
}

// Callback for dl_iterate_phdr, called once per loaded object; glibc reports the main program with
// an empty name.
int AddObject(dl_phdr_info* info, std::size_t, void*) {
  const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  const Code code = program ? Code::kProgram : PassesExceptions(info->dlpi_name) ? Code::kPassThrough : Code::kOther;
  for (int i = 0; i < info->dlpi_phnum && rangeCount < kMaxRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // Return addresses point into code, so only loaded executable segments are kept.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    // Segment addresses are relative to where the object was loaded: a base of 0x7f0000000000 and
    // a p_vaddr of 0x1000 give 0x7f0000001000.
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    ranges[rangeCount++] = {begin, begin + segment.p_memsz, code};
  }
  return 0;
}

bool Within(std::uintptr_t address, const char* begin, const char* end) {
  return address >= reinterpret_cast<std::uintptr_t>(begin) && address < reinterpret_cast<std::uintptr_t>(end);
}

// The two section checks must precede the table. Both sections lie inside the executable that
// contains them, so a lookup by range alone would call the hooks and the harness program code. An
// address in no known range is kOther and is not counted.
Code CodeAt(std::uintptr_t address) {
  if (Within(address, __start_fault_self, __stop_fault_self)) return Code::kPassThrough;
  if (Within(address, __start_fault_harness, __stop_fault_harness)) return Code::kOther;
  for (std::size_t i = 0; i < rangeCount; ++i) {
    if (address >= ranges[i].begin && address < ranges[i].end) return ranges[i].code;
  }
  return Code::kOther;
}

constexpr int kFrames = 24;

// Whether the allocation being made is the program's own: the first frame
// outside the pass-through libraries is in the program (not the harness).
bool ProgramAllocates(void* const* frames, int depth) {
  // Frames run from the innermost outwards. For hook, QtCore, program the first two are skipped
  // and the third decides: counted. For hook, QtCore, QtGui, program the walk stops at QtGui: not
  // counted.
  for (int i = 0; i < depth; ++i) {
    // A return address points after the call: look at the call itself.
    const Code code = CodeAt(reinterpret_cast<std::uintptr_t>(frames[i]) - 1);
    if (code != Code::kPassThrough) return code == Code::kProgram;
  }
  // Also reached when all captured frames, at most kFrames, are pass-through: the allocation is
  // then left uncounted.
  return false;
}

// Counts one allocation; true when it is the one to fail. With
// FAULT_INJECTION_TRACE set, the failing allocation's stack goes to stderr.
FAULT_SELF bool Fails() {
  // The walking test ends the recursion when backtrace itself allocates and comes back in through
  // malloc. The flag is per thread, so other threads go on being counted meanwhile.
  if (!armed.load(std::memory_order_relaxed) || walking) return false;
  void* frames[kFrames];
  walking = true;
  const int depth = backtrace(frames, kFrames);
  walking = false;
  if (!ProgramAllocates(frames, depth)) return false;
  // fetch_add returns the previous value, so adding 1 numbers the allocations from 1, and
  // concurrent threads get distinct numbers.
  const std::uint64_t n = counted.fetch_add(1) + 1;
  // The exchange runs only for the matching number and lets a single caller see false, so one
  // failure is injected per arming. Counting continues afterwards.
  if (n != failAt.load() || failed.exchange(true)) return false;
  if (std::getenv("FAULT_INJECTION_TRACE") != nullptr) {
    // Printing may allocate too, so it is kept out of the count in the same way.
    // backtrace_symbols_fd writes directly to descriptor 2 instead of returning an allocated
    // array.
    walking = true;
    std::fprintf(stderr, "fault injection: allocation %llu fails here:\n", static_cast<unsigned long long>(n));
    backtrace_symbols_fd(frames, depth, 2);
    walking = false;
  }
  return true;
}

// Uses RealMalloc rather than malloc, so that one operator new is counted once. A size of 0
// becomes 1 because malloc(0) may return null, which would be taken for exhaustion here.
FAULT_SELF void* New(std::size_t size) {
  if (Fails()) throw std::bad_alloc();
  void* block = RealMalloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

FAULT_SELF void* NewAligned(std::size_t size, std::align_val_t alignment) {
  if (Fails()) throw std::bad_alloc();
  void* block = nullptr;
  // posix_memalign accepts only powers of two that are multiples of sizeof(void*). On a 64-bit
  // system a requested alignment of 4 is raised to 8, while 32 stays 32.
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return block;
}

// GMP's allocations are counted, never failed (see the header).
void NoteGmpBlock() {
  if (!armed.load(std::memory_order_relaxed)) return;
  gmpBlocks.fetch_add(1);
  // A block seen while no probe has happened since Arm is GMP work that started without asking for
  // its address space.
  if (probes.load() == 0) gmpBeforeProbe.fetch_add(1);
}

[[noreturn]] void GmpOutOfMemory() {
  std::fputs("GMP: out of memory\n", stderr);
  std::abort();
}

void* GmpAllocate(std::size_t size) {
  NoteGmpBlock();
  void* block = RealMalloc(size);
  if (block == nullptr) GmpOutOfMemory();
  return block;
}

// GMP passes the old size as well; the allocator keeps track of that itself, so it is ignored.
void* GmpReallocate(void* block, std::size_t, std::size_t size) {
  NoteGmpBlock();
  void* moved = RealRealloc(block, size);
  if (moved == nullptr) GmpOutOfMemory();
  return moved;
}

void GmpFree(void* block, std::size_t) { std::free(block); }

// The comma expression registers the functions during static initialization and then yields true
// as the constant's value.
const bool gmpFunctionsSet = (mp_set_memory_functions(GmpAllocate, GmpReallocate, GmpFree), true);

}  // namespace

void Arm(std::uint64_t n) {
  (void)gmpFunctionsSet;
  // Libraries loaded since the last arming (Qt's plugins) are known too;
  // and the first stack walk loads the unwinder, so it happens unarmed.
  rangeCount = 0;
  dl_iterate_phdr(AddObject, nullptr);
  void* frame[1];
  backtrace(frame, 1);
  counted = 0;
  failed = false;
  probes = 0;
  gmpBlocks = 0;
  gmpBeforeProbe = 0;
  failAt = n;
  // Must stay last: once the gate opens, any thread's allocation reads the ranges, the counters
  // and failAt set above.
  armed = true;
}

// Closes the gate before reading the totals. The values are positional and must follow the member
// order of Tally.
Tally Disarm() {
  armed = false;
  return {counted.load(), failed.load(), probes.load(), gmpBlocks.load(), gmpBeforeProbe.load()};
}

}  // namespace fault

// Returns true to refuse the probe. It draws its number from the same counter as Fails: after two
// counted allocations the probe is number 3, so Arm(3) refuses it. The requested size plays no
// part, and no stack is walked.
bool convert::detail::RefuseAddressSpace(std::size_t) {
  if (!fault::armed.load()) return false;
  fault::probes.fetch_add(1);
  const std::uint64_t n = fault::counted.fetch_add(1) + 1;
  return n == fault::failAt.load() && !fault::failed.exchange(true);
}

// ---- The replaced allocation functions --------------------------------------

extern "C" FAULT_SELF void* malloc(std::size_t size) {
  if (fault::Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return fault::RealMalloc(size);
}

// Counts as one allocation whatever the element count; checking count * size for overflow is left
// to the real calloc.
extern "C" FAULT_SELF void* calloc(std::size_t count, std::size_t size) {
  if (fault::Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return fault::RealCalloc(count, size);
}

extern "C" FAULT_SELF void* realloc(void* block, std::size_t size) {
  // A size of 0 asks for no new memory, so it is neither counted nor failed. On an injected
  // failure the old block is untouched and still belongs to the caller, as realloc promises.
  if (size != 0 && fault::Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return fault::RealRealloc(block, size);
}

// Each allocating wrapper needs FAULT_SELF. Without it, its own frame would be the first one found
// in the program, and allocations made by QtGui and other libraries would be counted as the
// program's.
FAULT_SELF void* operator new(std::size_t size) { return fault::New(size); }
FAULT_SELF void* operator new[](std::size_t size) { return fault::New(size); }
FAULT_SELF void* operator new(std::size_t size, std::align_val_t alignment) {
  return fault::NewAligned(size, alignment);
}
FAULT_SELF void* operator new[](std::size_t size, std::align_val_t alignment) {
  return fault::NewAligned(size, alignment);
}
// Shares New with the throwing form, so it is counted the same way, and turns the exception into
// the null that nothrow callers test for.
FAULT_SELF void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return fault::New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
FAULT_SELF void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return fault::New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
FAULT_SELF void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return fault::NewAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
FAULT_SELF void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return fault::NewAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// All forms of delete can end in free, because New's blocks come from malloc and NewAligned's from
// posix_memalign, and free accepts both. The size and alignment arguments are therefore not
// needed.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
