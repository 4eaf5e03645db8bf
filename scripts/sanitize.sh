#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole project with g++ under AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer, in build-asan, and runs every test headless.
# Any sanitizer report fails the run. Leaks that start in libraries outside
# the project are suppressed by tests/sanitizers/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The same options for the test programs run while building (test discovery).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

CXX=g++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTSIFROVID_GUI=ON -DTSIFROVID_BENCHMARKS=OFF \
  -DBUILD_TESTING=ON -DTSIFROVID_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize"
cmake --build build-asan --parallel "$(nproc)"
# Left to the normal run, which has already passed them: the ten-million-digit
# tests (label long), too slow here; packaging, which checks the files the
# build installs and runs none of the program's code; and no_display, which
# only sees the program stop at its display check before it builds a window.
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --no-tests=error --label-exclude long \
  --exclude-regex '^(packaging|no_display)$'
