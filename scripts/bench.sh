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
  echo "$lines" >"$work/tool.lines"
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
      # The tool's sink runs inside the walker: its cost is conversion.
      local sink
      sink=$(inclusive "$file" "TEXT_PIECES::Take(")
      conversion=$(($(inclusive "$file" "DecodeHexInto(" "AppendUtf16AsUtf8(") + sink))
      library=$(($(inclusive "$file" "WriteDevicePathText(") - sink))
    fi
    echo "$library" >"$work/library-$name.instructions"
    total=${instructions[$name]}
    awk -v n="$name" -v io="$io" -v cv="$conversion" -v lb="$library" -v pl="$pool" \
      -v t="$total" -v l="$lines" 'BEGIN {
        printf "| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n", n, io / l, cv / l,
          (lb - pl) / l, pl / l, (t - io - cv - lb) / l, t / l }'
    reference=${reference_of[$name]}
    beyond[$name]=$(awk -v t="$total" -v lb="$library" -v c="${instructions[$reference]}" \
      'BEGIN { printf "%.2f", t / (lb + c) }')
    echo "${beyond[$name]}" >"$work/beyond-$name.ratio"
  done
  echo
  echo "What a tool adds to the library: its instructions over those of the library"
  echo "(with its allocations) and the trivial program together: from-text ${beyond[from-text]}×,"
  echo "to-text ${beyond[to-text]}×."
  echo
}

# Peak resident memory of one pinned run, in bytes: "$@" < $input.
peak_bytes() {
  local input=$1
  shift
  "${pin[@]}" /usr/bin/time -f '%M' -o "$work/peak.kb" "$@" <"$input" >/dev/null 2>&1 || true
  echo $(($(tail -1 "$work/peak.kb") * 1024))
}

# Peak memory of the tools, each case beside its input's size.
memory_rows() {
  local text=$work/corpus.txt hex=$work/corpus.hex
  # The longest text accepted: 1,000,000 characters of PCI nodes.
  python3 -c 'import sys; n = "Pci(0x1F,0x2)/"; t = (n * (1000000 // len(n) + 1))[:999999]; sys.stdout.write(t.rstrip("/") + "\n")' >"$work/longest.txt"
  # The largest path to-text takes, of the nodes whose text is longest for
  # their bytes (19 characters for 4 bytes).
  python3 -c 'import sys; sys.stdout.write("01FF0400" * ((4 << 20) // 4 - 1) + "7FFF0400\n")' >"$work/largest.hex"
  # 65,536 boot entries, each a copy of one with a disk and a file.
  local vars=$work/efivars-65536
  rm -rf "$vars"
  mkdir -p "$vars"
  python3 - "$vars" <<'PY'
import struct, sys
folder = sys.argv[1]
guid = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
path = bytes.fromhex("02010C00D041030A0000000001010600021F03120A000000FFFF0000"
                     "04012A000100000000080000000000000000100000000000"
                     "D4C3B2A1F6E58947ABCDEF01234567890202") \
    + bytes([4, 4, 48, 0]) + "\\EFI\\BOOT\\BOOTX64.EFI".encode("utf-16-le") + b"\0\0" \
    + bytes.fromhex("7FFF0400")
for number in range(65536):
    title = f"Entry {number:04X}".encode("utf-16-le") + b"\0\0"
    option = struct.pack("<IH", 1, len(path)) + title + path
    with open(f"{folder}/Boot{number:04X}-{guid}", "wb") as out:
        out.write(struct.pack("<I", 7) + option)
order = b"".join(struct.pack("<H", n) for n in range(65536))
with open(f"{folder}/BootOrder-{guid}", "wb") as out:
    out.write(struct.pack("<I", 7) + order)
PY
  echo "### Peak memory"
  echo
  echo "Peak resident size of one pinned run (GNU time's maximum RSS), the program's"
  echo "own start-up included, beside the size of its input."
  echo
  echo "| case | input bytes | peak MB | peak / input | goal | met |"
  echo "|---|---:|---:|---:|---|---|"
  local row name input goal limit command peak size
  local rows=("from-text, corpus|$text|-|$bin/devpath from-text"
    "to-text, corpus|$hex|-|$bin/devpath to-text"
    "from-text, the longest line (1,000,000 characters)|$work/longest.txt|-|$bin/devpath from-text"
    "to-text, the largest path (4 MiB, 8 MiB of hex)|$work/largest.hex|8|$bin/devpath to-text"
    "to-text --json, the largest path|$work/largest.hex|8|$bin/devpath to-text --json"
    "boot --json, 65,536 entries|/dev/null|100MB|$bin/devpath boot --json --efivars $vars")
  for row in "${rows[@]}"; do
    IFS='|' read -r name input limit command <<<"$row"
    # shellcheck disable=SC2086
    peak=$(peak_bytes "$input" $command)
    size=$(stat -c %s "$input")
    [ "$input" = /dev/null ] && size=$(du -sb "$vars" | cut -f1)
    awk -v n="$name" -v s="$size" -v p="$peak" -v l="$limit" 'BEGIN {
      ratio = p / s; goal = "reported"; met = ""
      if (l == "100MB") { goal = "< 100 MB"; met = (p < 100e6 ? "yes" : "no") }
      else if (l != "-") { goal = "<= " l "x the line"; met = (ratio <= l ? "yes" : "no") }
      printf "| %s | %d | %.1f | %.2f | %s | %s |\n", n, s, p / 1e6, ratio, goal, met }' |
      tee -a "$work/memory.rows"
  done
  echo
}

# Every goal with its figure, from the runs above.
goal_rows() {
  local lines
  lines=$(cat "$work/tool.lines")
  echo "### Goals"
  echo
  echo "| goal | figure | met |"
  echo "|---|---|---|"
  awk -v l="$lines" -v c="$(cat "$work/library-from-text.instructions")" 'BEGIN {
    f = c / l; printf "| from-text library <= 6,500 instructions a line | %.0f | %s |\n", f, (f <= 6500 ? "yes" : "no") }'
  awk -v l="$lines" -v c="$(cat "$work/library-to-text.instructions")" 'BEGIN {
    f = c / l; printf "| to-text library <= 13,000 instructions a line | %.0f | %s |\n", f, (f <= 13000 ? "yes" : "no") }'
  local direction limit ratio
  for direction in from-text:2.5 to-text:10; do
    limit=${direction#*:}
    direction=${direction%:*}
    ratio=$(sed -n "s/^| $direction | [0-9,]* | [0-9,]* | \([0-9.]*\) |.*/\1/p" "$work/hand-instructions.txt")
    awk -v d="$direction" -v r="$ratio" -v g="$limit" 'BEGIN {
      printf "| %s <= %.1fx the hand-written converter (instructions) | %.2fx | %s |\n", d, g, r, (r != "" && r <= g ? "yes" : "no") }'
  done
  local name file met rows
  for name in format readers; do
    for file in "$work/$name.txt" "$work/$name-instructions.txt"; do
      met=$(sed -n 's/^goal met on \([0-9]*\) of \([0-9]*\) rows$/\1 \2/p' "$file" | awk '{ m += $1; r += $2 } END { print m, r }')
      rows=${met#* }
      met=${met% *}
      awk -v n="$name" -v m="$met" -v r="$rows" -v k="$([ "$file" = "$work/$name.txt" ] && echo time || echo instructions)" 'BEGIN {
        printf "| %s <= 1.00x the C library on every row (%s) | %d of %d rows | %s |\n", n, k, m, r, (m == r && r > 0 ? "yes" : "no") }'
    done
  done
  for name in from-text to-text; do
    awk -v n="$name" -v r="$(cat "$work/beyond-$name.ratio")" 'BEGIN {
      printf "| %s tool <= 1.25x the library and the trivial program | %.2fx | %s |\n", n, r, (r <= 1.25 ? "yes" : "no") }'
  done
  local size
  size=$(stat -c %s "$bin/asf-driver.efi")
  echo "| image <= 36 KiB (36,864 bytes) on disk | $size bytes | $([ "$size" -le 36864 ] && echo yes || echo no) |"
  local operation limit_of
  for operation in parse:1.15 render:1.20; do
    limit_of=${operation#*:}
    operation=${operation%:*}
    ratio=$(awk -v o="$operation" '/^### One node/ { on = index($0, o == "parse" ? "parsed" : "rendered") > 0 }
      on && /^\| whole corpus/ { split($0, f, "|"); gsub(/ /, "", f[5]); print f[5]; exit }' "$work/image-instructions.txt")
    awk -v o="$operation" -v r="$ratio" -v g="$limit_of" 'BEGIN {
      printf "| image %s <= %.2fx the native instructions | %.2fx | %s |\n", o, g, r, (r != "" && r <= g ? "yes" : "no") }'
  done
  awk -F'|' '{ gsub(/^ +| +$/, "", $2); gsub(/^ +| +$/, "", $6); gsub(/^ +| +$/, "", $7); gsub(/^ +| +$/, "", $5); gsub(/^ +| +$/, "", $4)
    if ($7 != "") printf "| peak memory, %s: %s | %s MB (%sx) | %s |\n", $2, $6, $4, $5, $7 }' "$work/memory.rows"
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
  for name in format readers paths hand node_count growth image asf; do
    [ -x "$bin/${name}_bench" ] || continue
    echo "## $name"
    echo
    count=$repetitions
    [ "$name" = growth ] && count=$growth_repetitions
    "${pin[@]}" "$bin/${name}_bench" "${timed[@]}" --benchmark_repetitions="$count" >"$work/$name.txt"
    sed -n '/^### /,$p' "$work/$name.txt"
    case $name in
      format | readers | paths | hand | node_count | image)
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
  memory_rows
  goal_rows
  echo "## image size"
  echo
  echo '```text'
  scripts/image-size.sh "$bin/asf-driver.efi"
  echo '```'
} | tee "$report"
echo "bench: report written to $report" >&2
