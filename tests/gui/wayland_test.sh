#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the windows as a native Wayland client: starts a headless weston in a
# private runtime folder, runs the Wayland widget test there, then starts
# the program itself on it, with no X display to fall back to, and sees that
# it comes up and stays up.
#   wayland_test.sh WAYLAND_TEST PROGRAM
set -uo pipefail
test_program=$1
program=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v weston > /dev/null || fail "weston is not installed (scripts/install-deps.sh test)"

runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=tsifrovid-test
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2> /dev/null && wait "$weston_pid" 2> /dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --width=1280 --height=800 > "$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2> /dev/null || { cat "$runtime/weston.log" >&2; fail "weston did not start"; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || fail "weston made no socket"

on_weston() {
  env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" "$@"
}

on_weston QT_QPA_PLATFORM=wayland "$test_program" || fail "the Wayland widget test failed"

# The program as a Wayland session starts it: Qt picks its platform from the
# session type.
on_weston XDG_SESSION_TYPE=wayland "$program" > "$runtime/program.log" 2>&1 &
program_pid=$!
sleep 3
if ! kill -0 "$program_pid" 2> /dev/null; then
  wait "$program_pid"
  status=$?
  cat "$runtime/program.log" >&2
  fail "the program ended on Wayland with status $status"
fi
kill "$program_pid"
wait "$program_pid" 2> /dev/null
# Qt warns on standard error when a plugin it looks for is missing.
if grep -q "qt.qpa" "$runtime/program.log"; then
  cat "$runtime/program.log" >&2
  fail "the program warned about its platform"
fi
echo "Wayland widget test and the program on weston: ok"
