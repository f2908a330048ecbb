#!/usr/bin/env bash
# Every test: the format check, the g++ build and the clang-tidy check, then
# the clang build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== source format"
scripts/check-format.sh

echo "== g++ build and tests"
scripts/build.sh build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DKESTO_WERROR=ON \
  -DKESTO_BENCH=ON
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== clang-tidy"
scripts/check-tidy.sh build

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKESTO_WERROR=ON -DKESTO_SANITIZE=address,undefined -DKESTO_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
