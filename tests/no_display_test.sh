#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started where no display can be opened, or without the platform plugin
# asked for, the program prints one line saying so and why, naming the X11
# display or Wayland socket it tried, and exits with status 1 (Qt alone
# would abort with status 134 and advise to reinstall the program).
#   no_display_test.sh PROGRAM
set -uo pipefail
program=$1
unset_line='Цифровид: нет дисплея, который можно открыть (не заданы DISPLAY и WAYLAND_DISPLAY).'
failed=0

# Each case: a name, the line expected (a shell pattern), then the
# environment changes to start the program with.
check() {
  local name=$1 expected=$2 output status
  shift 2
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" 2>&1 < /dev/null)
  status=$?
  # shellcheck disable=SC2053
  if [ "$status" -ne 1 ] || [[ $output != $expected ]]; then
    printf 'FAIL: %s: status %s, output:\n%s\n' "$name" "$status" "$output" >&2
    failed=1
  fi
}

check "nothing set" "$unset_line"
check "variables set but empty" "$unset_line" DISPLAY= WAYLAND_DISPLAY=
check "X11 platform asked for" "$unset_line" QT_QPA_PLATFORM=xcb

# A platform plugin that is not installed is named, with those that are.
check "platform plugin not installed" \
  "Цифровид: не установлен модуль платформы Qt «nosuch»; установлены: *xcb*." QT_QPA_PLATFORM=nosuch

# A Wayland socket with no compositor behind it.
runtime=$(mktemp -d)
check "Wayland socket without a compositor" \
  "Цифровид: нет дисплея, который можно открыть (не удалось подключиться к Wayland-дисплею tsifrovid-none)." \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=tsifrovid-none XDG_RUNTIME_DIR="$runtime"
rmdir "$runtime"

# A display that is set but has no server behind it: the first number from
# 97 on with no X socket (file or Linux abstract socket) of its own.
free=97
while [ -e "/tmp/.X11-unix/X$free" ] || grep -q "@/tmp/.X11-unix/X$free\$" /proc/net/unix 2>/dev/null; do
  free=$((free + 1))
done
check "display without a server" \
  "Цифровид: нет дисплея, который можно открыть (не удалось подключиться к X11-дисплею :$free)." DISPLAY=":$free"

# A server that refuses the program: it asks for a cookie the program does
# not have. Needs Xvfb and xauth.
if command -v Xvfb > /dev/null && command -v xauth > /dev/null; then
  work=$(mktemp -d)
  xauth -q -f "$work/server" add ":$free" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2> /dev/null
  Xvfb ":$free" -auth "$work/server" -nolisten tcp > /dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$free" ] && break; sleep 0.1; done
  check "display that refuses the connection" \
    "Цифровид: нет дисплея, который можно открыть (не удалось подключиться к X11-дисплею :$free)." \
    DISPLAY=":$free" XAUTHORITY="$work/none"
  kill "$server"
  wait "$server" 2> /dev/null
  rm -rf "$work"
fi
exit "$failed"
