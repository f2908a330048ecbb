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
  page=$prefix/share/man/man1/$program.1.gz
  zcat "$page" | grep -q "^\.TH .* \"$program $version\"" || fail "no man page $program.1.gz of $version"
  # Dated by the sources, not by the day of the build.
  if [ -n "$epoch" ]; then
    dated=$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')
    zcat "$page" | grep -q "^\.TH .* \"$dated\" " ||
      fail "$program.1.gz is not dated $dated: $(zcat "$page" | grep '^\.TH')"
  fi
done
# devpath's page holds every command in full, and each option of their lists
# as an item of its own.
devpath_page=$(zcat "$prefix/share/man/man1/devpath.1.gz")
while read -r synopsis; do
  grep -qF -- "${synopsis//-/\\-}" <<<"$devpath_page" ||
    fail "devpath.1 lacks '$synopsis'"
done < <("$prefix/bin/devpath" help --all | grep -oE '^devpath [a-z-]+( [a-z]+)?' | sort -u)
while read -r option; do
  item="\\fB${option//-/\\-}\\fR" \
    awk 'index($0, ENVIRON["item"]) == 1 { found = 1 } END { exit !found }' <<<"$devpath_page" ||
    fail "devpath.1 has no item of its own for $option"
done < <("$prefix/bin/devpath" help --all | grep -oE '^  --[a-z-]+' | sed 's/^  //' | sort -u)

# Nothing installed is an empty folder.
empty=$(find "$prefix" -type d -empty)
[ -z "$empty" ] || fail "empty folders installed: $empty"

# A section 3 page for every function, type, status and flag of the header,
# which man finds and renders without a warning.
mapfile -t api_names < <(grep -oE 'kesto_devpath_[a-z_]+ *\(|kesto_devpath_status\b|KESTO_DEVPATH_[A-Z_]+' \
  "$prefix/include/kesto/devpath.h" | tr -d ' (' | grep -vxE 'KESTO_DEVPATH_(H|API)' | sort -u)
[ "${#api_names[@]}" -gt 15 ] || fail "too few names in the header: ${api_names[*]}"
for name in "${api_names[@]}"; do
  [ -f "$prefix/share/man/man3/$name.3.gz" ] || fail "no page share/man/man3/$name.3.gz"
  warnings=$(MANPATH=$prefix/share/man MANWIDTH=80 man --warnings "$name" 2>&1 >/dev/null) ||
    fail "man $name failed: $warnings"
  [ -z "$warnings" ] || fail "man $name warns: $warnings"
done

# The completions, where bash-completion looks under XDG_DATA_DIRS, run
# with the installed programs.
for tool in devpath asf-sim asf-table; do
  loaded=$(XDG_DATA_DIRS=$prefix/share bash -c 'source /usr/share/bash-completion/bash_completion
    __load_completion "$1" && complete -p "$1"' bash "$tool") ||
    fail "bash-completion does not load the completion of $tool from $prefix/share"
  [[ $loaded == *"-F _kesto_"* ]] || fail "the completion of $tool is not ours: $loaded"
done
"$source_dir/tests/completions/completion_test.sh" "$source_dir" "$prefix/bin" \
  "$prefix/share/bash-completion/completions" "$prefix/share/zsh/vendor-completions" >"$work/completions.log" ||
  fail "the installed completions: $(cat "$work/completions.log")"

# kesto.devpath from the prefix finds the prefix's library by itself.
python_dir=$prefix/lib/python3/dist-packages
loaded=$(env -u LD_LIBRARY_PATH -u KESTO_DEVPATH_LIBRARY PYTHONPATH="$python_dir" /usr/bin/python3 -c '
import kesto.devpath as d
assert d.from_text("PciRoot(0x0)").hex() == "02010c00d041030a000000007fff0400"
assert d.library_version() == "'"$version"'"
print(d._library().handle._name)') || fail "import kesto.devpath from $python_dir failed"
[[ $loaded == "$prefix/"* ]] || fail "kesto.devpath loaded $loaded, not the prefix's library"

# The Debian package.
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" \
  >"$work/cpack.log") || fail "cpack failed: $(cat "$work/cpack.log")"
deb=$work/package/kesto_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no ${deb##*/}"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
for program in "${programs[@]}"; do
  for file in "usr/bin/$program" "usr/share/man/man1/$program.1.gz"; do
    grep -qx "$file" "$work/contents" || fail "${deb##*/} lacks $file"
  done
done
for name in "${api_names[@]}"; do
  grep -qx "usr/share/man/man3/$name.3.gz" "$work/contents" || fail "${deb##*/} lacks the page $name.3.gz"
done
for file in usr/share/bash-completion/completions/devpath usr/share/bash-completion/completions/asf-sim \
  usr/share/bash-completion/completions/asf-table usr/share/zsh/vendor-completions/_kesto \
  usr/lib/python3/dist-packages/kesto/__init__.py usr/lib/python3/dist-packages/kesto/devpath.py \
  usr/lib/python3/dist-packages/kesto/py.typed usr/share/doc/kesto/library.md \
  usr/share/doc/kesto/changelog.gz; do
  grep -qx "$file" "$work/contents" || fail "${deb##*/} lacks $file"
done
# Its Python package where Debian's Python looks, finding the package's library.
dpkg-deb -x "$deb" "$work/root"
/usr/bin/python3 -c 'import sys; assert "/usr/lib/python3/dist-packages" in sys.path' ||
  fail "/usr/bin/python3 does not look in /usr/lib/python3/dist-packages"
loaded=$(env -u LD_LIBRARY_PATH -u KESTO_DEVPATH_LIBRARY PYTHONPATH="$work/root/usr/lib/python3/dist-packages" \
  /usr/bin/python3 -c 'import kesto.devpath as d; d.to_text(bytes.fromhex("7FFF0400")); print(d._library().handle._name)') ||
  fail "import kesto.devpath from ${deb##*/} failed"
[[ $loaded == "$work/root/usr/"* ]] || fail "kesto.devpath of ${deb##*/} loaded $loaded"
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
for package in python3 libc6 libstdc++6; do
  [[ " $depends" == *" $package"[\ ,]* ]] || fail "${deb##*/} does not depend on $package: $depends"
done
# lintian finds no error (warnings are printed).
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  cat "$work/lintian.log"
elif [ "${CI:-}" = "true" ]; then
  fail "lintian is not installed (run scripts/install-deps.sh)"
fi
echo "install_consumer: installed, linked from C, C++ and Python, asf-sim ran, pages and completions checked, ${deb##*/} checked"
