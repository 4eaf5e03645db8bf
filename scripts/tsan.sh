#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the conversion library, the field synchronisation and the window
# with their tests under ThreadSanitizer (g++, in build-tsan), and runs them:
# the conversion tree shares work between the calling thread and oneTBB's
# workers, and the window converts long numbers, and reads long pastes from
# other X11 programs, on threads beside the GUI thread. Neither oneTBB nor Qt
# is instrumented: tests/sanitizers/tsan.supp says which reports inside them
# are not ours. Any other report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

sanitize="-fsanitize=thread -fno-omit-frame-pointer"
# The longest history (history_size=7) keeps the stack of an access by a
# oneTBB worker restorable until its race is reported: a report whose other
# stack is lost cannot be matched against the suppressions, and oneTBB's
# waiting objects on a thread's stack are touched last by the workers.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$PWD/tests/sanitizers/tsan.supp"

CXX=g++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSIFROVID_GUI=ON -DTSIFROVID_BENCHMARKS=OFF \
  -DBUILD_TESTING=ON -DTSIFROVID_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
cmake --build build-tsan --parallel "$(nproc)" --target convert_test memory_test field_sync_test long_change_test \
  x11_paste_test
for test in convert_test memory_test field_sync_test; do
  "build-tsan/tests/$test" --gtest_brief=1
done
QT_QPA_PLATFORM=offscreen build-tsan/tests/gui/long_change_test
# The paste reader's worker beside the GUI thread, on a virtual X server.
QT_QPA_PLATFORM=xcb xvfb-run -a build-tsan/tests/gui/x11_paste_test
