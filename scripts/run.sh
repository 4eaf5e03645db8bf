#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and starts it (needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DTSIFROVID_GUI=ON -DBUILD_TESTING=OFF -DTSIFROVID_BENCHMARKS=OFF
cmake --build build-run --parallel "$(nproc)" --target tsifrovid
exec build-run/app/tsifrovid
