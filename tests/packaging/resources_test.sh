#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows resource script compiles and carries the icon and the version
# record; the desktop entry and the AppStream metadata are valid; an install
# and the Debian package give program, entry, icon, metadata, manual page,
# copyright and changelog; lintian finds nothing to warn about.
#   resources_test.sh SOURCE_DIR BUILD_DIR VERSION APP_ID
set -euo pipefail
source_dir=$1
build_dir=$2
version=$3
app_id=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The resource script generated in the build; windres needs only a C
# preprocessor, not the MinGW compiler.
x86_64-w64-mingw32-windres --preprocessor=cpp "$build_dir/res/tsifrovid.rc" -O res -o "$work/tsifrovid.res"
x86_64-w64-mingw32-windres -J res -i "$work/tsifrovid.res" -O rc > "$work/decoded.rc"
IFS=. read -r major minor patch tweak <<< "$version"
for expected in \
    '"MAINICON" 14' \
    "FILEVERSION $major, $minor, $patch, $tweak" \
    "PRODUCTVERSION $major, $minor, $patch, $tweak" \
    'FILEOS 0x4' \
    'FILETYPE 0x1' \
    'BLOCK "041904E3"' \
    "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"ProductVersion\", \"$major.$minor.$patch.0\"" \
    'VALUE "CompanyName", ""' \
    'VALUE "Translation", 0x419, 1251' \
    'LANGUAGE 25, 1'; do
  grep -qF "$expected" "$work/decoded.rc" || fail "resource lacks: $expected"
done

desktop-file-validate "$source_dir/res/tsifrovid.desktop"

cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
icon_sizes=(16 24 32 48 64 128 256)
icons=(share/icons/hicolor/scalable/apps/tsifrovid.svg)
for size in "${icon_sizes[@]}"; do icons+=("share/icons/hicolor/${size}x${size}/apps/tsifrovid.png"); done
installed_files=(bin/tsifrovid "share/applications/$app_id.desktop" "${icons[@]}"
  "share/metainfo/$app_id.metainfo.xml" share/man/man1/tsifrovid.1.gz
  share/doc/tsifrovid/copyright share/doc/tsifrovid/changelog.gz)
for installed in "${installed_files[@]}"; do
  [ -e "$work/prefix/$installed" ] || fail "not installed: $installed"
done
# Each icon is as large as the folder it is in says; the scalable one renders.
for size in "${icon_sizes[@]}"; do
  file "$work/prefix/share/icons/hicolor/${size}x${size}/apps/tsifrovid.png" | grep -qF "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not a $size x $size PNG"
done
rsvg-convert -w 256 -h 256 "$work/prefix/share/icons/hicolor/scalable/apps/tsifrovid.svg" -o "$work/svg.png" ||
  fail "the scalable icon does not render"
file "$work/svg.png" | grep -qF "PNG image data, 256 x 256," || fail "the scalable icon renders at another size"

# One application id links the window to its menu entry everywhere: the
# entry's file name and the metadata's id are the id (Qt gives it to Wayland
# as the window's app_id through setDesktopFileName); on X11, where the
# window's WM_CLASS is the application name, the entry names that class.
entry=$work/prefix/share/applications/$app_id.desktop
grep -qxF "StartupWMClass=tsifrovid" "$entry" || fail "the desktop entry does not name the window class tsifrovid"
grep -qxF "Icon=tsifrovid" "$entry" || fail "the desktop entry does not name the icon tsifrovid"
metainfo=$work/prefix/share/metainfo/$app_id.metainfo.xml
grep -qF "<id>$app_id</id>" "$metainfo" || fail "metadata id is not $app_id"
# Any warning, not only an error, fails validation.
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata is not valid"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "metadata lacks the release $version"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metadata does not launch $app_id.desktop"
[ -x "$work/prefix/bin/tsifrovid" ] || fail "installed program is not executable"
# The Debian package: program, entry and icon under /usr, with the libraries
# it links against and a font among its dependencies.
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" > /dev/null)
deb=$(ls "$work"/deb/tsifrovid_*.deb)
contents=$(dpkg-deb -c "$deb")
for packaged in "${installed_files[@]}"; do
  grep -qF "./usr/$packaged" <<< "$contents" || fail "not in the package: $packaged"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libgmp10 libtbb12 fonts-liberation2 qt6-translations-l10n; do
  grep -qF "$dependency" <<< "$depends" || fail "package does not depend on $dependency: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# A Wayland session gets the native platform plugin with a default install.
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qF "qt6-wayland" <<< "$recommends" || fail "package does not recommend qt6-wayland: $recommends"

# Debian's own checks: status 1 on any error or warning, 2 when it cannot run.
lintian --fail-on error,warning --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings, or did not run"; }

# Every source file names its licence near its top.
unlicensed=$(cd "$source_dir" && find . \( -path './build*' -o -path ./.git \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.in' -o -name '*.sh' -o -name '*.py' -o -name CMakeLists.txt \) \
    ! -path './res/debian/*' -print | while read -r f; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
done)
[ -z "$unlicensed" ] || fail "no SPDX-License-Identifier line in: $unlicensed"

echo "resources, desktop entry, metadata, install, package, lintian and licence lines: ok"
