#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the code's format, builds the project and runs every test: first the
# suite on the normal build (the widget tests run headless), so that a plain
# failure shows within seconds, then the whole suite under ASan and UBSan,
# the conversion tests under ThreadSanitizer, and a bounded fuzzing run. A
# build that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
# Style first: a source file that clang-format would change fails the run
# before anything is built. Hand-aligned tables sit between
# "// clang-format off" and "// clang-format on".
find app bench convert fields tests window -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSIFROVID_GUI=ON -DBUILD_TESTING=ON -DTSIFROVID_BENCHMARKS=ON
cmake --build build --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error
bash scripts/sanitize.sh
bash scripts/tsan.sh
bash scripts/fuzz.sh
