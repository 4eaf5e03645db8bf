#!/usr/bin/env bash
# Builds the project and runs every test: the whole suite under ASan and
# UBSan, a bounded fuzzing run, then the suite on the normal build (the widget
# tests run headless).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
bash scripts/sanitize.sh
bash scripts/fuzz.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSIFROVID_GUI=ON
cmake --build build --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel "$(nproc)"
