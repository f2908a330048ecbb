#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over our sources, in parallel, from a
# configured build's compile_commands.json. Usage: check-tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# clang refuses a few g++-only flags the g++ build passes.
sed -e 's/ -fno-tree-loop-distribute-patterns//g' -e 's/ -fno-printf-return-value//g' \
  "$build/compile_commands.json" >"$work/compile_commands.json"
# Generated and third-party code stays out: only our own directories match.
ours="$root/(include|base|print|devpath|asf|host|tools|capi|tests|bench|fuzz)/"
if ! run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$work" -j "$(nproc)" -quiet \
  -header-filter="^$ours" "^$ours" >"$work/log" 2>&1; then
  grep -v -e '^clang-tidy-14 ' -e ' warnings\? generated\.$' "$work/log" >&2 || true
  echo "check-tidy: findings above" >&2
  exit 1
fi
