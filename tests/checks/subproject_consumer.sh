#!/usr/bin/env bash
# Uses the source tree from another project: tests/consumer/ pulls it in with
# add_subdirectory and links Kesto::devpath and Kesto::devpath-static from C
# and C++. The consumer's own compile lines must carry none of the tree's
# flags or include folders, and the tree must register no tests of its own.
# Usage: subproject_consumer.sh SOURCE_DIR WORK_DIR [CMAKE_OPTION...]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
shift 2
fail() {
  echo "subproject_consumer: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
build=$work/build
cmake -S "$source_dir/tests/consumer" -B "$build" -DKESTO_SOURCE_TREE="$source_dir" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKESTO_WERROR=ON "$@" >"$work/configure.log" 2>&1 ||
  fail "configuring failed: $(cat "$work/configure.log")"
cmake --build "$build" -j"${KESTO_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
  fail "building failed: $(tail -n 40 "$work/build.log")"
for program in consumer consumer_static consumer_c consumer_c_static; do
  "$build/$program" >/dev/null || fail "$program failed"
done
# The tools too, the simulator beside its image.
"$build/kesto/bin/asf-sim" --format hex >/dev/null || fail "asf-sim of the subproject failed"
for program in consumer_static consumer_c_static; do
  if readelf -d "$build/$program" | grep -q 'NEEDED.*kesto'; then
    fail "$program needs the shared library"
  fi
done

# The consumer's sources see the library's header folder alone.
for source in consumer.c consumer.cpp; do
  line=$(grep -F "\"command\": " "$build/compile_commands.json" | grep -F "/tests/consumer/$source\"" |
    head -n 1) || true
  [ -n "$line" ] || fail "no compile line of $source"
  for flag in -Wall -Werror -fsanitize "-I$source_dir " "-I$source_dir/include "; do
    [[ "$line " != *" $flag"* ]] || fail "$source is compiled with the tree's $flag: $line"
  done
done
listed=$(ctest --test-dir "$build" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
[ "${listed:-0}" = 0 ] || fail "the tree registers $listed tests in its parent"
echo "subproject_consumer: built as a subproject, linked from C and C++, flags kept to the tree"
