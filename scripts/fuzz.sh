#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for a
# bounded time on a scratch copy of its seed corpus; fails on any crash,
# sanitizer report or failed check.
#   FUZZ_SECONDS=600 scripts/fuzz.sh     (default 60 seconds per target)
#   scripts/fuzz.sh convert_fuzz         (only the named targets)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(convert_fuzz field_fuzz mul_fuzz)

bash scripts/install-deps.sh test
# libFuzzer's runtime belongs to the compiler's own version: ask clang++
# where it is rather than naming a version here.
runtime=$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a")
if [ ! -f "$runtime" ]; then
  echo "clang++ finds no libFuzzer runtime ($runtime): install the libclang-rt-dev package of its version." >&2
  exit 1
fi
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSIFROVID_FUZZ=ON \
  -DTSIFROVID_GUI=OFF -DTSIFROVID_BENCHMARKS=OFF -DBUILD_TESTING=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus" "$work/artifacts"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: ${seconds} s"
  if ! build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$target-" "$corpus" > "$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log" >&2
    mkdir -p build-fuzz/crashes
    cp "$work"/artifacts/* build-fuzz/crashes/ 2>/dev/null || true
    echo "FAIL: $target found a crash; the input is kept in build-fuzz/crashes/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(average_exec_per_sec|new_units_added|peak_rss_mb))' "$work/$target.log" || true
done
echo "fuzzing: no crash"
