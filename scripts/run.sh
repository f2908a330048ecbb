#!/usr/bin/env bash
# The main job: build, then run the simulator on its default platform.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
exec build/bin/asf-sim "$@"
