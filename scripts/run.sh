#!/usr/bin/env bash
# The main job: build the simulator (and the driver image it runs), then run
# it on its default platform. Only those targets are built, not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# Nothing of the tests or the man pages is needed: their tools may be absent.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_COMPILER=gcc -DBUILD_TESTING=OFF -DKESTO_MAN_PAGES=OFF >/dev/null
cmake --build build -j"${KESTO_JOBS:-$(nproc)}" --target asf-sim
exec build/bin/asf-sim "$@"
