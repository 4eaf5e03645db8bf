// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/progress.h"

namespace convert {
namespace {

// One slot per thread: a worker thread sees null here unless a scope is opened on that worker
// itself.
thread_local ProgressObserver* current = nullptr;

}  // namespace

ProgressScope::ProgressScope(ProgressObserver& observer) : previous_(current) { current = &observer; }

ProgressScope::~ProgressScope() { current = previous_; }

ProgressObserver* ProgressScope::Current() { return current; }

}  // namespace convert
