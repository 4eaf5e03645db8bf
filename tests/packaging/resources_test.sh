#!/usr/bin/env bash
# The Windows resource script compiles and carries the icon and the version
# record; the desktop entry is valid; an install and the Debian package give
# program, entry and icon.
#   resources_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# windres needs only a C preprocessor, not the MinGW compiler.
(cd "$source_dir/res" && x86_64-w64-mingw32-windres --preprocessor=cpp tsifrovid.rc -O res -o "$work/tsifrovid.res")
x86_64-w64-mingw32-windres -J res -i "$work/tsifrovid.res" -O rc > "$work/decoded.rc"
for expected in \
    '"MAINICON" 14' \
    'FILEVERSION 1, 0, 0, 20' \
    'PRODUCTVERSION 1, 0, 0, 20' \
    'FILEOS 0x4' \
    'FILETYPE 0x1' \
    'BLOCK "041904E3"' \
    'VALUE "FileVersion", "1.0.0.20"' \
    'VALUE "ProductVersion", "1.0.0.0"' \
    'VALUE "CompanyName", ""' \
    'VALUE "Translation", 0x419, 1251' \
    'LANGUAGE 25, 1'; do
  grep -qF "$expected" "$work/decoded.rc" || fail "resource lacks: $expected"
done

desktop-file-validate "$source_dir/res/tsifrovid.desktop"

cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
for installed in bin/tsifrovid share/applications/tsifrovid.desktop share/icons/hicolor/32x32/apps/tsifrovid.png; do
  [ -e "$work/prefix/$installed" ] || fail "not installed: $installed"
done
[ -x "$work/prefix/bin/tsifrovid" ] || fail "installed program is not executable"
# The Debian package: program, entry and icon under /usr, with the libraries
# it links against and a font among its dependencies.
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" > /dev/null)
deb=$(ls "$work"/deb/tsifrovid_*.deb)
contents=$(dpkg-deb -c "$deb")
for packaged in ./usr/bin/tsifrovid ./usr/share/applications/tsifrovid.desktop \
    ./usr/share/icons/hicolor/32x32/apps/tsifrovid.png; do
  grep -qF "$packaged" <<< "$contents" || fail "not in the package: $packaged"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libgmp10 fonts-liberation2; do
  grep -qF "$dependency" <<< "$depends" || fail "package does not depend on $dependency: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0.20 ] || fail "package version is not 1.0.0.20"

echo "resources, desktop entry, install and package: ok"
