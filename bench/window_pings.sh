#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How the real window answers while it converts long numbers: window manager
# pings (bench/ping_probe) to the program's window on an X server with a
# window manager, real key presses (xdotool, through XTEST) and a real
# clipboard owner (xclip).
#
#   bench/window_pings.sh PROGRAM PROBE [RUNS]
#   e.g. bench/window_pings.sh build/app/tsifrovid build/bench/ping_probe 3
#
# Builds nothing. Uses $DISPLAY when it answers, otherwise starts Xvfb on
# :${PING_DISPLAY:-47}; starts IceWM when no window manager runs. Installs
# what it needs when missing (scripts/install-deps.sh pings). Leaves nothing
# running that it started.
#
# Scenarios, RUNS times each, every one in a fresh program:
#  1. paste: 2^136279841 - 1 in binary (136,279,841 ones, owned by xclip) is
#     pasted with Ctrl+V into the binary field (after Ctrl+B). Figures: the
#     largest gap between ping answers from the paste key to the four fields
#     agreeing, and that time itself. "Agreeing" is the hexadecimal field's
#     last repaint, once it has stayed unchanged 3 s: it is empty before, so
#     its dimming paints nothing, and the result fills the three at once.
#  2. typing: 10,000,000 decimal digits are pasted into the decimal field and
#     converted; then six digits are typed at its end, 150 ms apart. Figures:
#     the largest gap between ping answers from the first key until the last
#     result is shown (found as in 1), and for each key the time from its
#     press to the first change of the decimal field's left two thirds (the
#     caret, at the right end, is left out so that a blink does not count).
# Key presses are dated by the probe, which selects them on the window too.
#  3. close: the prime is pasted as in 1; once the progress bar has shown
#     (the conversion has run half a second), plus half a second, the window
#     manager is asked to close the window (wmctrl -c: _NET_CLOSE_WINDOW, so
#     IceWM sends WM_DELETE_WINDOW). Figures: the time until the process has
#     ended, and its exit status.
# Targets: 1. gap <= 0.25 s; 2. gap <= 0.1 s and every key painted within
# 0.1 s; 3. gone within 2 s, status 0. Figures are medians and worsts over
# the runs; every gap above the target is listed with its offset from the key.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM PROBE [RUNS]" >&2
  exit 2
fi
program=$(realpath "$1")
probe=$(realpath "$2")
runs=${3:-3}
bash "$(dirname "$0")/../scripts/install-deps.sh" pings

work=$(mktemp -d)
cleanup() {  # ends what this script started and still runs
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }

# ---- X server and window manager ----
if [ -z "${DISPLAY:-}" ] || ! xprop -root >/dev/null 2>&1; then
  export DISPLAY=:${PING_DISPLAY:-47}
  if ! xprop -root >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  fi
fi
if ! xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; then
  icewm >"$work/icewm.log" 2>&1 &
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break; sleep 0.1; done
fi

# ---- Numbers ----
head -c 136279841 /dev/zero | tr '\0' '1' >"$work/prime.txt"
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "1234567890" }' >"$work/decimal.txt"

# ---- Helpers ----
# Starts the program; sets app (pid), wid (client window) and the rectangles
# of the hexadecimal field, the decimal field's left part and the progress bar
# (window coordinates; the layout at scale 1).
start_app() {
  "$program" >"$work/app.log" 2>&1 &
  app=$!
  wid=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
  xdotool windowactivate --sync "$wid"
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  hex_rect="16,24,$((WIDTH - 28)),21"
  decimal_left_rect="16,80,$(((WIDTH - 28) * 2 / 3)),21"
  bar_rect="96,231,$((WIDTH - 104)),12"
  sleep 0.5
}

# Makes xclip own the clipboard with a file's text; sets clip (pid).
own_clipboard() {
  xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
  clip=$!
  for _ in $(seq 200); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q UTF8_STRING && return
    sleep 0.05
  done
  echo "$0: xclip did not take the clipboard" >&2
  exit 1
}

# start_probe LOG RECT...: pings the window in the background; sets probe_pid.
start_probe() {
  local log=$1
  shift
  local watch=()
  for rect in "$@"; do watch+=(--watch "$rect"); done
  "$probe" "$wid" 600 --threshold 100 --log "$log" "${watch[@]}" >"$log.summary" &
  probe_pid=$!
  sleep 0.3
}
stop_probe() {
  kill -INT "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" || true
}

# first_paint LOG RECT AFTER TIMEOUT: time of the first change of RECT after AFTER.
first_paint() {
  local deadline t
  deadline=$(echo "$(now) + $4" | bc)
  while :; do
    t=$(awk -v r="$2" -v a="$3" '$1 == "paint" && $3 == r && $2 > a { print $2; exit }' "$1")
    [ -n "$t" ] && { echo "$t"; return; }
    [ "$(echo "$(now) > $deadline" | bc)" = 1 ] && { echo none; return; }
    sleep 0.05
  done
}

# last_paint LOG RECT AFTER QUIET TIMEOUT: time of the last change of RECT after
# AFTER, once RECT has changed and then stayed QUIET seconds unchanged.
last_paint() {
  local deadline t
  deadline=$(echo "$(now) + $5" | bc)
  while :; do
    t=$(awk -v r="$2" -v a="$3" '$1 == "paint" && $3 == r && $2 > a { t = $2 } END { print t }' "$1")
    if [ -n "$t" ] && [ "$(echo "$(now) > $t + $4" | bc)" = 1 ]; then echo "$t"; return; fi
    [ "$(echo "$(now) > $deadline" | bc)" = 1 ] && { echo none; return; }
    sleep 0.1
  done
}

# max_gap LOG FROM TO KEY: the largest gap between ping answers among those
# that overlap [FROM, TO], in ms; lists on stderr the gaps above $gap_limit ms
# with their start as seconds after KEY.
max_gap() {
  awk -v from="$2" -v to="$3" -v key="$4" -v limit="$gap_limit" '
    $1 == "pong" {
      if (seen && $2 > from && prev < to) {
        gap = ($2 - prev) * 1000
        if (gap > max) max = gap
        if (gap > limit) printf "    gap %.0f ms at %+.3f s\n", gap, prev - key > "/dev/stderr"
      }
      prev = $2; seen = 1
    }
    END { printf "%.0f\n", max }' "$1"
}

# presses LOG AFTER: the times the probe saw keys pressed after AFTER, a line each.
presses() {
  awk -v a="$2" '$1 == "key" && $2 > a { print $2 }' "$1"
}

# paste_fresh FILE JUMP_KEYS LOG RECT_NAME...: starts the program, puts FILE on
# the clipboard, starts the probe watching the named rectangles, jumps to a
# field and presses Ctrl+V; sets key to the time V went down.
paste_fresh() {
  local file=$1 jump=$2 log=$3 rects=()
  shift 3
  start_app
  for name in "$@"; do rects+=("${!name}"); done
  own_clipboard "$file"
  start_probe "$log" "${rects[@]}"
  xdotool key "$jump"
  sleep 0.3
  local before
  before=$(now)
  xdotool key ctrl+v
  sleep 0.05
  key=$(presses "$log" "$before" | tail -n 1)
  [ -n "$key" ] || key=$before
}

# Asks the window manager to close the window and waits up to 10 s for the
# program to end; sets ended (time) and status (exit status, or "running").
close_and_wait() {
  local asked_at
  asked_at=$(now)
  wmctrl -i -c "$wid" 2>/dev/null || true
  status=running
  for _ in $(seq 1000); do
    if [ "$(ps -o stat= -p "$app" 2>/dev/null | cut -c1)" = Z ] || ! kill -0 "$app" 2>/dev/null; then
      ended=$(now)
      status=0
      wait "$app" || status=$?
      break
    fi
    sleep 0.01
  done
  if [ "$status" = running ]; then
    closed_after=never
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  else
    closed_after=$(ms "$ended" "$asked_at")
  fi
  kill "$clip" 2>/dev/null || true
  wait "$clip" 2>/dev/null || true
}

ms() { echo "($1 - $2) * 1000" | bc | xargs printf '%.0f\n'; }
summary() {  # NAME VALUES...: median and worst (largest)
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { v[NR] = $1 } END { printf "%-44s median %s, worst %s (%s)\n", name, v[int((NR + 1) / 2)], v[NR], NR " runs" }'
}

paste_gaps=() paste_times=() type_gaps=() type_paints=() close_times=() close_status=()

# ---- 1. Paste the prime into the binary field ----
gap_limit=250
for run in $(seq "$runs"); do
  paste_fresh "$work/prime.txt" ctrl+b "$work/paste.log" hex_rect
  agreed=$(last_paint "$work/paste.log" 0 "$key" 3 300)
  stop_probe
  if [ "$agreed" = none ]; then
    echo "paste run $run: the fields did not agree within 300 s"
  else
    echo "paste run $run: fields agree after $(ms "$agreed" "$key") ms"
    paste_times+=("$(ms "$agreed" "$key")")
    paste_gaps+=("$(max_gap "$work/paste.log" "$key" "$agreed" "$key")")
    echo "  largest gap ${paste_gaps[-1]} ms"
  fi
  close_and_wait
done

# ---- 2. Type six digits at the end of 10,000,000 decimal digits ----
gap_limit=100
for run in $(seq "$runs"); do
  paste_fresh "$work/decimal.txt" ctrl+d "$work/setup.log" hex_rect
  ready=$(last_paint "$work/setup.log" 0 "$key" 2 120)
  stop_probe
  xdotool key End
  start_probe "$work/type.log" "$decimal_left_rect" "$hex_rect"
  typed=$(now)
  xdotool key --delay 150 1 2 3 4 5 6
  sleep 0.05
  mapfile -t keys < <(presses "$work/type.log" "$typed")
  done_at=$(last_paint "$work/type.log" 1 "${keys[0]}" 3 120)
  stop_probe
  latencies=()
  for k in "${keys[@]}"; do
    painted=$(first_paint "$work/type.log" 0 "$k" 0)
    if [ "$painted" = none ]; then latencies+=(never); else latencies+=("$(ms "$painted" "$k")"); fi
  done
  echo "typing run $run: 10M digits converted after $(ms "$ready" "$key") ms;" \
    "keys $(for i in "${!keys[@]}"; do [ "$i" -gt 0 ] && ms "${keys[i]}" "${keys[i - 1]}"; done | xargs) ms apart," \
    "painted after ${latencies[*]} ms; last result $(ms "$done_at" "${keys[-1]}") ms after the last key"
  type_gaps+=("$(max_gap "$work/type.log" "${keys[0]}" "$done_at" "${keys[0]}")")
  echo "  largest gap ${type_gaps[-1]} ms"
  worst=$(printf '%s\n' "${latencies[@]}" | sed 's/never/999999/' | sort -n | tail -n 1)
  type_paints+=("$worst")
  close_and_wait
done

# ---- 3. Close the window while the prime converts ----
for run in $(seq "$runs"); do
  paste_fresh "$work/prime.txt" ctrl+b "$work/close.log" bar_rect
  bar=$(first_paint "$work/close.log" 0 "$key" 120)
  sleep 0.5
  close_and_wait
  stop_probe
  if [ "$status" = running ]; then
    echo "close run $run: still running 10 s after the close"
    close_times+=(999999)
  else
    echo "close run $run: progress bar after $(ms "$bar" "$key") ms; gone $closed_after ms after the close, status $status"
    close_times+=("$closed_after")
  fi
  close_status+=("$status")
done

echo
echo "== window pings, $runs runs each (ms) =="
[ ${#paste_gaps[@]} -gt 0 ] && summary "paste prime: largest gap (target 250)" "${paste_gaps[@]}"
[ ${#paste_times[@]} -gt 0 ] && summary "paste prime: key to fields agreeing" "${paste_times[@]}"
summary "type at 10M digits: largest gap (target 100)" "${type_gaps[@]}"
summary "type at 10M digits: slowest key painted (100)" "${type_paints[@]}"
summary "close while converting: gone after (2000)" "${close_times[@]}"
echo "close while converting: exit statuses ${close_status[*]}"
