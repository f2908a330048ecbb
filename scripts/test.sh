#!/usr/bin/env bash
# Every test: the format check, the g++ build and the clang-tidy check, then
# the clang build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=${KESTO_JOBS:-$(nproc)}  # as in scripts/build.sh

echo "== source format"
scripts/check-format.sh

echo "== g++ build and tests"
# Stated in full: scripts/run.sh configures the same tree without them.
scripts/build.sh build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DBUILD_TESTING=ON \
  -DKESTO_MAN_PAGES=ON -DKESTO_WERROR=ON -DKESTO_BENCH=ON
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== clang-tidy"
scripts/check-tidy.sh build

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DBUILD_TESTING=ON -DKESTO_WERROR=ON -DKESTO_SANITIZE=address,undefined -DKESTO_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
