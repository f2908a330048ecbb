#!/usr/bin/env bash
# Builds the benchmarks (g++, RelWithDebInfo: -O2 as the driver image) and runs every one of them in full:
# timed with repetitions in random interleaving (median CPU time), and the
# comparisons and whole paths once more under callgrind for instruction
# counts, which do not move with the machine's load. Ends with the driver
# image's size. Writes everything to DIR/bench-report.md and prints it.
# Usage: bench.sh [DIR] (default build-bench); REPETITIONS=N (default 15)
# sets the timed repetitions, GROWTH_REPETITIONS=N (default 5) those of the
# growth sizes, the largest of which take seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
repetitions=${REPETITIONS:-15}
growth_repetitions=${GROWTH_REPETITIONS:-5}
scripts/install-deps.sh
scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DKESTO_BENCH=ON
bin=$dir/bin
report=$dir/bench-report.md
work=$dir/bench-work
rm -rf "$work"
mkdir -p "$work"

timed=(--benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 --benchmark_color=false)

{
  echo "# Benchmark run"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- || echo ' (with uncommitted changes)')"
  hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p')
  echo "- machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) CPUs${hypervisor:+, $hypervisor guest}, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- compiler: $(g++ --version | head -1), RelWithDebInfo (-O2); $(valgrind --version)"
  echo "- timed: $repetitions repetitions of each benchmark ($growth_repetitions for growth), randomly interleaved, median CPU time"
  echo
  for name in format readers paths growth asf; do
    echo "## $name"
    echo
    count=$repetitions
    [ "$name" = growth ] && count=$growth_repetitions
    "$bin/${name}_bench" "${timed[@]}" --benchmark_repetitions="$count" >"$work/$name.txt"
    sed -n '/^### /,$p' "$work/$name.txt"
    case $name in
      format | readers | paths)
        valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
          "$bin/${name}_bench" --instructions="$work/$name.callgrind" \
          >"$work/$name-instructions.txt" 2>"$work/$name-valgrind.txt"
        sed -n '/^### /,$p' "$work/$name-instructions.txt"
        ;;
    esac
  done
  echo "## image"
  echo
  echo '```text'
  scripts/image-size.sh "$bin/asf-driver.efi"
  echo '```'
} | tee "$report"
echo "bench: report written to $report" >&2
