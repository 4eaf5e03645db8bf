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
# "// clang-format off" and "// clang-format on". The tree is formatted by
# clang-format 14 (Debian 12's); other major versions lay out some
# constructs differently, so another one is refused with that said rather
# than taken for misformatted code. CLANG_FORMAT names another binary.
format_major=14
clang_format=${CLANG_FORMAT:-clang-format}
found_major=$("$clang_format" --version 2>/dev/null | sed -nE 's/.*version ([0-9]+)\..*/\1/p' || true)
if [ "$found_major" != "$format_major" ]; then
  echo "The format check needs clang-format $format_major; $clang_format is version ${found_major:-unknown}." >&2
  echo "Install clang-format-$format_major and run with CLANG_FORMAT=clang-format-$format_major." >&2
  exit 1
fi
find app bench convert fields tests window -name '*.cpp' -o -name '*.h' | sort | xargs "$clang_format" --dry-run --Werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSIFROVID_GUI=ON -DBUILD_TESTING=ON -DTSIFROVID_BENCHMARKS=ON
cmake --build build --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error
bash scripts/sanitize.sh
bash scripts/tsan.sh
bash scripts/fuzz.sh
