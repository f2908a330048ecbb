#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs each for a bounded time from its seed corpus, all at
# once. Any crash, sanitizer report, leak or timeout fails the run; the
# reproducer is printed with the command that replays it.
#
# Usage: scripts/fuzz.sh [-t SECONDS] [-d BUILD_DIR] [FUZZER...]
#   -t SECONDS   time per fuzzer (default 60)
#   -d DIR       build tree (default build-fuzz)
#   FUZZER       names such as render or format (default: every fuzz/*_fuzzer.cpp)
# New inputs the fuzzers find go to DIR/fuzz-corpus/<name>, not to the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
dir=build-fuzz
while getopts "t:d:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-d BUILD_DIR] [FUZZER...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ $# -eq 0 ]; then
  set -- $(ls fuzz/*_fuzzer.cpp | sed 's|fuzz/||; s|_fuzzer.cpp||')
fi

echo "== building the fuzzers in $dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DKESTO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
targets=()
for name in "$@"; do targets+=("${name}_fuzzer"); done
cmake --build "$dir" --target "${targets[@]}"

# Per-fuzzer input limits: a PE file is as large as the driver image.
max_len() {
  case $1 in
    pe_loader) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== running $# fuzzers for ${seconds}s each"
pids=()
for name in "$@"; do
  work=$dir/fuzz-corpus/$name
  artifacts=$dir/fuzz-artifacts/$name
  mkdir -p "$work" "$artifacts"
  rm -f "$artifacts"/*
  "$dir/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 \
    -max_len="$(max_len "$name")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "fuzz/corpus/$name" >"$dir/fuzz-$name.log" 2>&1 &
  pids+=($!)
done

failed=0
index=0
for name in "$@"; do
  status=0
  wait "${pids[$index]}" || status=$?
  index=$((index + 1))
  log=$dir/fuzz-$name.log
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  if [ "$status" -eq 0 ] && [ -n "$done_line" ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(echo "$done_line" | sed -n 's/.* cov: \([0-9]*\).* ft: \([0-9]*\).* corp: \([0-9]*\).*/cov \1, features \2, corpus \3/p')
    echo "ok    $name: $runs runs, $cov"
    continue
  fi
  failed=1
  echo "FAIL  $name (exit status $status); the end of $log:"
  tail -n 60 "$log" | sed 's/^/    /'
  for artifact in "$dir/fuzz-artifacts/$name"/*; do
    [ -e "$artifact" ] || continue
    echo "  reproducer $artifact ($(stat -c %s "$artifact") bytes):"
    od -A x -t x1z -v "$artifact" | head -n 32 | sed 's/^/    /'
    echo "  replay: $dir/fuzz/${name}_fuzzer $artifact"
    echo "  keep it as a regression case: cp $artifact fuzz/corpus/$name/regression_<what>"
  done
done
exit $failed
