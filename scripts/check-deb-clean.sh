#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a .deb into a fresh, minimal Debian 12 root (debootstrap) and checks
# that apt pulls in every dependency by itself and that the program starts.
#   sudo scripts/check-deb-clean.sh build/tsifrovid_*_amd64.deb
# Checks: apt-get install of the .deb succeeds; dpkg -s shows it installed at the
# .deb's version; every file it ships is there (a .desktop file and the 32x32
# icon by name); ldd finds every library; the program started headless
# (QT_QPA_PLATFORM=offscreen, then under xvfb-run when Xvfb installs) is still
# running after 5 s (timeout's status 124) and prints no fatal error.
# Runs as root on Debian 12 and needs the network to the Debian mirror; installs
# debootstrap when missing. The root (about 700 MB) lives in a temporary folder
# that is unmounted and removed on exit, also on failure or Ctrl-C.
# Environment:
#   MIRROR=URL   the Debian mirror (default: the one this machine's apt uses)
#   SUITE=NAME   the release to install into (default: bookworm)
#   PROGRAM=NAME the command to start (default: the package's name)
#   KEEP_ROOT=1  leave the root in place (still unmounted) for a look afterwards
# Exits 0 when every check passed, 1 when one failed, 2 on wrong use.
set -euo pipefail

suite=${SUITE:-bookworm}
started=$(date +%s)

say() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
die() { printf 'check-deb-clean: %s\n' "$*" >&2; exit 1; }
failures=0

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PATH/TO/PACKAGE.deb" >&2
  exit 2
fi
deb=$(readlink -f "$1")
[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mount need it)"
command -v apt-get >/dev/null || die "needs a Debian system with apt-get"
if ! grep -qs '^VERSION_ID="12"' /etc/os-release; then
  echo "warning: this machine is not Debian 12; going on anyway" >&2
fi
command -v dpkg-deb >/dev/null || die "dpkg-deb is missing"

package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
program=${PROGRAM:-$package}

# The mirror this machine's apt takes the suite from (one-line or deb822 sources).
host_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v s="$suite" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == s) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" } {
        uri = ""; ok = 0; deb = 1
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { uri = $i; sub(/^URIs:[ \t]*/, "", uri); sub(/[ \t].*/, "", uri) }
          if ($i ~ /^Suites:/) { n = split($i, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == s) ok = 1 }
          if ($i ~ /^Types:/ && $i !~ /[ \t]deb([ \t]|$)/) deb = 0
          if ($i ~ /^Enabled:[ \t]*no/) deb = 0
        }
        if (uri != "" && ok && deb) { print uri; exit } }' "$f"
  done
}
mirror=${MIRROR:-$(host_mirror | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d "${TMPDIR:-/tmp}/check-deb-clean.XXXXXX")
root=$work/root

# Every mount under the root, deepest first.
mounts_under_root() {
  awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

cleanup() {
  local status=$? m pid
  trap - EXIT INT TERM
  set +e
  # Processes left running inside the root (all started by this script).
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  for m in $(mounts_under_root); do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  if [ -n "$(mounts_under_root)" ]; then
    echo "check-deb-clean: mounts left under $root; not removing it" >&2
    status=1
  elif [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "the root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  echo "took $(($(date +%s) - started)) s"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt-get install -y debootstrap >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y debootstrap >/dev/null; }
fi

say "debootstrap --variant=minbase $suite from $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; die "debootstrap failed (log above)"; }

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service starts inside the root while packages install.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/package.deb"

# A command inside the root, with none of this machine's environment.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive XDG_RUNTIME_DIR=/tmp/runtime-root "$@"
}

say "apt-get install $package ($version) with its dependencies"
if ! in_root sh -c 'apt-get update -q && apt-get install -y /tmp/package.deb' >"$work/install.log" 2>&1; then
  tail -n 30 "$work/install.log" >&2
  die "apt-get install of the package failed (log above)"
fi
grep -E 'newly installed' "$work/install.log" || true

say "package state and files"
# shellcheck disable=SC2016 # dpkg-query's own ${Field} syntax
status=$(in_root dpkg-query -W -f '${Status} ${Version}' "$package" 2>/dev/null || true)
[ "$status" = "install ok installed $version" ] || fail "dpkg -s $package: '$status', expected version $version installed"
in_root dpkg -s "$package" | grep -E '^(Status|Version):' || true
compgen -G "$root/usr/share/applications/*.desktop" >/dev/null || fail "no .desktop file is installed"
[ -f "$root/usr/share/icons/hicolor/32x32/apps/$program.png" ] || fail "the 32x32 icon $program.png is not installed"
while read -r f; do
  [ -e "$root/${f#./}" ] || fail "$f from the package is missing"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
exe=$(in_root sh -c "command -v '$program'" || true)
if [ -z "$exe" ]; then
  fail "$program is not on PATH"
else
  missing=$(in_root ldd "$exe" 2>/dev/null | grep 'not found' || true)
  [ -z "$missing" ] || fail "libraries not found: $missing"
fi

# Starts the program with the given command before it; it must still be running
# when timeout ends it (124) and print nothing that says it cannot run.
fatal='error while loading shared libraries|could not (find|load|connect)|failed to start|no Qt platform plugin|cannot open display|Aborted|Segmentation fault|core dumped|terminate called|fatal'
start() {
  local name=$1 rc
  shift
  in_root mkdir -p -m 0700 /tmp/runtime-root
  set +e
  in_root "$@" >"$work/$name.log" 2>&1
  rc=$(tail -n 1 "$work/$name.log" | sed -n 's/^exit=//p')
  set -e
  sed '$d' "$work/$name.log" | sed 's/^/  | /'
  echo "  exit status $rc"
  [ "$rc" = 124 ] || fail "$name: exit status '$rc', expected 124 (still running when stopped)"
  if sed '$d' "$work/$name.log" | grep -Eiq "$fatal"; then fail "$name: fatal error printed"; fi
}

say "start: QT_QPA_PLATFORM=offscreen timeout 5 $program"
start offscreen sh -c "QT_QPA_PLATFORM=offscreen timeout -k 2 5 '$program'; echo exit=\$?"

say "start: xvfb-run -a timeout 5 $program"
if in_root apt-get install -y xvfb xauth >"$work/xvfb-install.log" 2>&1; then
  start xvfb sh -c "xvfb-run -a timeout -k 2 5 '$program'; echo exit=\$?"
else
  echo "  xvfb did not install in the root; skipped"
fi

if [ "$failures" -eq 0 ]; then
  say "all checks passed for $package $version on a clean $suite"
else
  say "$failures check(s) failed for $package $version"
  exit 1
fi
