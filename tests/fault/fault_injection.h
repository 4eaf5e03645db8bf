// SPDX-License-Identifier: GPL-3.0-or-later
// Fault injection for tests: makes one chosen allocation of the program fail.
//
// Linked into a test program, this replaces the global operator new and
// delete (every form: sized, aligned, nothrow, arrays) and malloc, calloc and
// realloc, and sets GMP's memory functions. Unarmed it only forwards to the
// C library's allocator (or AddressSanitizer's). Armed with Arm(n), it
// counts the allocations the program's own code makes, on any thread, and
// fails the n-th one, once: operator new throws std::bad_alloc, malloc
// returns null (Qt's containers turn that into std::bad_alloc).
//
// Whose allocation it is: the first frame of the caller's stack, skipping
// the C and C++ runtimes and QtCore (containers, strings, signals: they pass
// std::bad_alloc on), decides. A frame of this program counts; a frame of
// QtGui, QtWidgets or any other library does not (they are built without
// exceptions and cannot be unwound safely); nor does a frame of the harness
// (FAULT_HARNESS functions), which only delivers the action.
//
// GMP: its manual says the allocation functions must not return when memory
// runs out (a longjmp or a C++ exception out of them has undefined results),
// so GMP's allocations are counted but never fail. Every conversion that
// uses GMP first asks for its peak address space (ReserveAddressSpace in
// convert/arithmetic.h); that probe is the GMP work's failure point: armed,
// it counts as one allocation and is refused when it is the n-th.
// Tally::gmpBeforeProbe counts GMP allocations that no probe preceded.
//
// Cost while armed: one stack walk per allocation. Arm and Disarm must not
// run while another thread is allocating under an earlier arming.
#pragma once

#include <cstdint>

// Functions of the harness that deliver an action (send an event, ask a
// mime data for its text): what they allocate themselves never fails.
#define FAULT_HARNESS __attribute__((noinline, section("fault_harness")))

namespace fault {

struct Tally {
  // Counted allocations and address-space probes since Arm.
  std::uint64_t allocations = 0;
  // The armed failure was injected.
  bool failed = false;
  std::uint64_t probes = 0;
  std::uint64_t gmpBlocks = 0;
  std::uint64_t gmpBeforeProbe = 0;
};

// Starts counting; the `failAt`-th counted allocation fails (0: none fails).
void Arm(std::uint64_t failAt);
// Stops counting and returns what was counted.
Tally Disarm();

}  // namespace fault
