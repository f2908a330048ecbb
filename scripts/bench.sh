#!/usr/bin/env bash
# Builds the benchmarks (g++, RelWithDebInfo: -O2 as the native library) and
# runs every one of them in full, pinned to one CPU with taskset: timed with
# repetitions in random interleaving (median CPU time), and the comparisons,
# paths and node counts once more under callgrind for instruction counts,
# which do not move with the machine's load. Then the whole tools over a
# generated corpus against a trivial line copier, and the driver image's size.
# Writes everything to DIR/bench-report.md and prints it.
# Usage: bench.sh [DIR] (default build-bench); REPETITIONS=N (default 15)
# sets the timed repetitions, GROWTH_REPETITIONS=N (default 5) those of the
# growth sizes, the largest of which take seconds each; TOOL_REPETITIONS=N
# (default 7) the whole-tool runs; BENCH_CPU=N (default the last CPU) the CPU
# every run is pinned to.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
repetitions=${REPETITIONS:-15}
growth_repetitions=${GROWTH_REPETITIONS:-5}
tool_repetitions=${TOOL_REPETITIONS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
scripts/install-deps.sh
scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DKESTO_BENCH=ON
bin=$dir/bin
report=$dir/bench-report.md
work=$dir/bench-work
rm -rf "$work"
mkdir -p "$work"
pin=(taskset -c "$cpu")

timed=(--benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 --benchmark_color=false)

# The inclusive instructions of the functions whose names match the
# patterns, summed (each function's largest entry: its own, not an inlined
# part of it elsewhere).
inclusive() {
  local file=$1
  shift
  local total=0 pattern count
  for pattern in "$@"; do
    count=$(callgrind_annotate --inclusive=yes --threshold=100 "$file" 2>/dev/null |
      grep -F ":$pattern" | awk '{ gsub(",", "", $1); if ($1 + 0 > max) max = $1 + 0 } END { printf "%.0f\n", max }')
    total=$((total + count))
  done
  echo "$total"
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# CPU seconds (user + system) of one pinned run of "$@" < $input > /dev/null.
cpu_seconds() {
  local input=$1
  shift
  local TIMEFORMAT='%3U %3S'
  { time "${pin[@]}" "$@" <"$input" >/dev/null; } 2>&1 | awk '{ print $1 + $2 }'
}

# The whole tools over the corpus, side by side with the trivial program.
tool_rows() {
  local text=$work/corpus.txt hex=$work/corpus.hex lines
  python3 bench/make_path_corpus.py 100000 17 >"$text"
  "$bin/devpath" from-text <"$text" >"$hex"
  lines=$(wc -l <"$text")
  head -10000 "$text" >"$work/corpus-10k.txt"
  head -10000 "$hex" >"$work/corpus-10k.hex"
  # name, input, command
  local runs=("copy-text|$text|$bin/line_copy" "from-text|$text|$bin/devpath from-text"
    "copy-hex|$hex|$bin/line_copy" "to-text|$hex|$bin/devpath to-text")
  local run name input command round
  for ((round = 0; round < tool_repetitions; round++)); do
    for run in "${runs[@]}"; do
      IFS='|' read -r name input command <<<"$run"
      # shellcheck disable=SC2086
      cpu_seconds "$input" $command >>"$work/tool-$name.times"
    done
  done
  declare -A seconds instructions allocations
  for run in "${runs[@]}"; do
    IFS='|' read -r name input command <<<"$run"
    seconds[$name]=$(median <"$work/tool-$name.times")
    # shellcheck disable=SC2086
    "${pin[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/tool-$name.callgrind" \
      $command <"$input" >/dev/null 2>"$work/tool-$name-valgrind.txt"
    instructions[$name]=$(sed -n 's/.*I *refs: *//p' "$work/tool-$name-valgrind.txt" | tr -d ,)
    local small=$work/corpus-10k.${input##*.}
    # shellcheck disable=SC2086
    valgrind --tool=memcheck $command <"$small" >/dev/null 2>"$work/tool-$name-memcheck.txt"
    allocations[$name]=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' \
      "$work/tool-$name-memcheck.txt" | tr -d ,)
  done
  echo "### Whole tools over $lines lines against a trivial line copier"
  echo
  echo "The corpus is bench/make_path_corpus.py's (100,000 lines, seed 17; its hex is"
  echo "from-text's output). The trivial program (bench/line_copy.cpp) copies each line"
  echo "of the same input to standard output through unsynced iostreams. Time: median"
  echo "CPU time of $tool_repetitions runs, interleaved, pinned to CPU $cpu; instructions:"
  echo "callgrind over the whole corpus; allocations: memcheck over its first 10,000 lines."
  echo
  echo "| run | input | CPU s | ratio | instructions/line | ratio | allocations/line | goal |"
  echo "|---|---|---:|---:|---:|---:|---:|---|"
  local reference goal
  for run in "${runs[@]}"; do
    IFS='|' read -r name input command <<<"$run"
    case $name in
      copy-*) reference=$name goal="reference" ;;
      from-text) reference=copy-text goal="<= 2.00" ;;
      to-text) reference=copy-hex goal="<= 2.50" ;;
    esac
    awk -v n="$name" -v i="${input##*/}" -v s="${seconds[$name]}" -v rs="${seconds[$reference]}" \
      -v c="${instructions[$name]}" -v rc="${instructions[$reference]}" -v l="$lines" \
      -v a="${allocations[$name]}" -v g="$goal" 'BEGIN {
        printf "| %s | %s | %.3f | %.2f | %.0f | %.2f | %.1f | %s |\n",
          n, i, s, (rs > 0 ? s / rs : 0), c / l, c / rc, a / 10000, g }'
  done
  echo
  echo "#### Where a tool's instructions go, per line"
  echo
  echo "| tool | I/O | conversion | library (without its allocation) | allocation (the library's pool) | the rest | total |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  local io conversion library pool total file
  declare -A beyond reference_of=([from-text]=copy-text [to-text]=copy-hex)
  for name in from-text to-text; do
    file=$work/tool-$name.callgrind
    io=$(inclusive "$file" "LINE_READER::Next(" "std::ostream::write(")
    pool=$(inclusive "$file" "PlainAllocatePool(" "PlainFreePool(")
    if [ "$name" = from-text ]; then
      conversion=$(inclusive "$file" "Utf8ToUtf16Units(" "AppendHexText(")
      library=$(inclusive "$file" "ConvertTextToDevicePath(")
    else
      conversion=$(inclusive "$file" "DecodeHexInto(" "AppendUtf16AsUtf8(")
      library=$(inclusive "$file" "ConvertDevicePathToText(")
    fi
    total=${instructions[$name]}
    awk -v n="$name" -v io="$io" -v cv="$conversion" -v lb="$library" -v pl="$pool" \
      -v t="$total" -v l="$lines" 'BEGIN {
        printf "| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n", n, io / l, cv / l,
          (lb - pl) / l, pl / l, (t - io - cv - lb) / l, t / l }'
    reference=${reference_of[$name]}
    beyond[$name]=$(awk -v t="$total" -v lb="$library" -v c="${instructions[$reference]}" \
      'BEGIN { printf "%.2f", t / (lb + c) }')
  done
  echo
  echo "What a tool adds to the library: its instructions over those of the library"
  echo "(with its allocations) and the trivial program together: from-text ${beyond[from-text]}×,"
  echo "to-text ${beyond[to-text]}×."
  echo
}

{
  echo "# Benchmark run"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- || echo ' (with uncommitted changes)')"
  hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p')
  echo "- machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) CPUs${hypervisor:+, $hypervisor guest}, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- compiler: $(g++ --version | head -1), RelWithDebInfo (-O2); $(valgrind --version)"
  echo "- timed: $repetitions repetitions of each benchmark ($growth_repetitions for growth), randomly interleaved, median CPU time; every run pinned to CPU $cpu (taskset)"
  echo
  for name in format readers paths node_count growth image asf; do
    [ -x "$bin/${name}_bench" ] || continue
    echo "## $name"
    echo
    count=$repetitions
    [ "$name" = growth ] && count=$growth_repetitions
    "${pin[@]}" "$bin/${name}_bench" "${timed[@]}" --benchmark_repetitions="$count" >"$work/$name.txt"
    sed -n '/^### /,$p' "$work/$name.txt"
    case $name in
      format | readers | paths | node_count | image)
        "${pin[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
          "$bin/${name}_bench" --instructions="$work/$name.callgrind" \
          >"$work/$name-instructions.txt" 2>"$work/$name-valgrind.txt"
        sed -n '/^### /,$p' "$work/$name-instructions.txt"
        ;;
    esac
  done
  echo "## tools"
  echo
  tool_rows
  echo "## image size"
  echo
  echo '```text'
  scripts/image-size.sh "$bin/asf-driver.efi"
  echo '```'
} | tee "$report"
echo "bench: report written to $report" >&2
