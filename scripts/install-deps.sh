#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that the given task needs, when any is missing.
#   scripts/install-deps.sh build|test|run|pings
set -euo pipefail

# Package names without a version where Debian has an unversioned one (clang,
# libclang-rt-dev: the runtimes for the default clang), so that the lists
# hold on the next release.

build=(cmake make g++ pkg-config libgmp-dev libtbb-dev libxcb1-dev qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2)
test=(clang-format libgtest-dev qt6-base-private-dev libbenchmark-dev binutils-mingw-w64-x86-64 cpp desktop-file-utils dpkg-dev file lintian appstream clang libclang-rt-dev xvfb xauth weston qt6-wayland librsvg2-bin)
run=()
# bench/window_pings.sh: the probe's X library, an X server with a window
# manager, and the tools that type, paste and close there.
pings=(libbenchmark-dev xvfb xauth icewm xdotool xclip wmctrl x11-utils bc)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  run) wanted=("${build[@]}" "${run[@]}") ;;
  pings) wanted=("${build[@]}" "${pings[@]}") ;;
  *) echo "usage: $0 build|test|run|pings" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: run as root, or install these packages first: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
