// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include <oneapi/tbb/global_control.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace convert {
namespace {

// Asked once: hardware_concurrency reads the affinity mask, a system call
// each time.
int DefaultThreads() {
  static const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  return threads;
}

std::atomic<int> wanted_threads{0};  // 0 until set: the default

// oneTBB starts at most one worker fewer than the machine has cores; a
// larger count asked for raises that limit, so that it is really used.
std::mutex limit_mutex;
std::unique_ptr<tbb::global_control> limit;

thread_local bool background = false;

}  // namespace

namespace detail {

bool InBackground() { return background; }

void LowerThisThread() {
#if defined(__linux__)
  constexpr int kBackgroundNice = 5;
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && nice < kBackgroundNice) setpriority(PRIO_PROCESS, thread, kBackgroundNice);
#endif
}

}  // namespace detail

void RunConversionsInBackground() {
  background = true;
  detail::LowerThisThread();
}

void SetConversionThreads(int threads) {
  threads = std::clamp(threads, 1, 64);
  wanted_threads = threads;
  const std::lock_guard lock(limit_mutex);
  const auto cores = static_cast<int>(std::thread::hardware_concurrency());
  if (threads > cores) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  static_cast<std::size_t>(threads));
  } else {
    limit.reset();
  }
}

int ConversionThreads() {
  const int wanted = wanted_threads.load();
  return wanted > 0 ? wanted : DefaultThreads();
}

}  // namespace convert
