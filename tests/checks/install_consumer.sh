#!/usr/bin/env bash
# Uses an installed build from outside the tree: installs it into a fresh
# prefix, builds a C program through pkg-config, and C and C++ programs (shared
# and static) through find_package(KestoDevpath), runs them and the installed
# asf-sim, and checks the man pages and the Debian package's contents and
# dependencies. EPOCH, when given, is the time the man pages must be dated.
# Usage: install_consumer.sh SOURCE_DIR BUILD_DIR VERSION LIBDIR CMAKE CPACK CC CXX [EPOCH]
set -euo pipefail
source_dir=$1 build=$2 version=$3 libdir=$4 cmake=$5 cpack=$6 cc=$7 cxx=$8 epoch=${9:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
  echo "install_consumer: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed"

# C, through pkg-config.
pc=$(find "$prefix" -name kesto-devpath.pc)
[ -n "$pc" ] || fail "no kesto-devpath.pc under $prefix"
export PKG_CONFIG_PATH=${pc%/*}
[ "$(pkg-config --modversion kesto-devpath)" = "$version" ] || fail "kesto-devpath.pc has another version"
# shellcheck disable=SC2046 # pkg-config gives separate words
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/consumer-c" \
  "$source_dir/tests/consumer/consumer.c" $(pkg-config --cflags --libs kesto-devpath)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir kesto-devpath) "$work/consumer-c" ||
  fail "the C consumer failed"

# C++, and C once more, through the CMake package.
"$cmake" -S "$source_dir/tests/consumer" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >"$work/cxx.log" ||
  fail "configuring the CMake consumer failed"
"$cmake" --build "$work/cxx" >>"$work/cxx.log" || fail "building the CMake consumer failed"
for program in consumer consumer_static consumer_c consumer_c_static; do
  "$work/cxx/$program" || fail "$program failed"
done
for program in consumer_static consumer_c_static; do
  if readelf -d "$work/cxx/$program" | grep -q 'NEEDED.*kesto'; then
    fail "$program needs the shared library"
  fi
done

# The installed simulator finds the installed driver image by itself, and
# runs that image, not the driver linked into it.
mv "$prefix/$libdir/kesto/asf-driver.efi" "$work/asf-driver.efi"
if "$prefix/bin/asf-sim" >/dev/null 2>&1; then fail "asf-sim ran without its image"; fi
mv "$work/asf-driver.efi" "$prefix/$libdir/kesto/asf-driver.efi"
"$prefix/bin/asf-sim" --format hex >"$work/asf-sim.out" || fail "the installed asf-sim failed"

# Every program has its man page, and the package holds both.
programs=()
for program in "$prefix"/bin/*; do programs+=("${program##*/}"); done
for wanted in devpath asf-sim; do
  [ -x "$prefix/bin/$wanted" ] || fail "bin/$wanted is not installed"
done
for program in "${programs[@]}"; do
  [ "$("$prefix/bin/$program" --version)" = "$program $version" ] ||
    fail "$program --version does not say $version"
  grep -q "^\.TH .* \"$program $version\"" "$prefix/share/man/man1/$program.1" ||
    fail "no man page $program.1 of $version"
  # Dated by the sources, not by the day of the build.
  if [ -n "$epoch" ]; then
    dated=$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')
    grep -q "^\.TH .* \"$dated\" " "$prefix/share/man/man1/$program.1" ||
      fail "$program.1 is not dated $dated: $(grep '^\.TH' "$prefix/share/man/man1/$program.1")"
  fi
done

# The Debian package.
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" \
  >"$work/cpack.log") || fail "cpack failed: $(cat "$work/cpack.log")"
deb=$work/package/kesto_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no ${deb##*/}"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
for program in "${programs[@]}"; do
  for file in "usr/bin/$program" "usr/share/man/man1/$program.1"; do
    grep -qx "$file" "$work/contents" || fail "${deb##*/} lacks $file"
  done
done
for file in usr/$libdir/kesto/asf-driver.efi usr/share/doc/kesto/copyright \
  usr/include/kesto/devpath.h usr/$libdir/libkesto-devpath.so.$version usr/$libdir/libkesto-devpath.so.0 \
  usr/$libdir/libkesto-devpath.so usr/$libdir/libkesto-devpath.a usr/$libdir/pkgconfig/kesto-devpath.pc \
  usr/$libdir/cmake/KestoDevpath/KestoDevpathConfig.cmake \
  usr/$libdir/cmake/KestoDevpath/KestoDevpathConfigVersion.cmake \
  usr/$libdir/cmake/KestoDevpath/KestoDevpathTargets.cmake \
  usr/share/ansible/collections/ansible_collections/kesto/firmware/galaxy.yml \
  usr/share/ansible/collections/ansible_collections/kesto/firmware/plugins/modules/boot_entry.py; do
  grep -qx "$file" "$work/contents" || fail "${deb##*/} lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6; do
  [[ $depends == *"$package "* ]] || fail "${deb##*/} does not depend on $package: $depends"
done
echo "install_consumer: installed, linked from C and C++, asf-sim ran, ${deb##*/} checked"
