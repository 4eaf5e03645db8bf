#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started where no display can be opened, the program prints one line saying
# so and exits with status 1 (Qt alone would abort with status 134).
#   no_display_test.sh PROGRAM
set -uo pipefail
program=$1
expected='Цифровид: нет дисплея, который можно открыть (не заданы DISPLAY и WAYLAND_DISPLAY).'
failed=0

# Each case: a name, then the environment changes to start the program with.
check() {
  local name=$1 output status
  shift
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" 2>&1 < /dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
    printf 'FAIL: %s: status %s, output:\n%s\n' "$name" "$status" "$output" >&2
    failed=1
  fi
}

check "nothing set"
check "variables set but empty" DISPLAY= WAYLAND_DISPLAY=
check "X11 platform asked for" QT_QPA_PLATFORM=xcb
exit "$failed"
