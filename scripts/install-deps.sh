#!/usr/bin/env bash
# Installs what the build, the tests and the package need on a bare Debian 12
# machine. Safe to re-run: it only calls apt-get for packages that are missing,
# and only as root.
set -euo pipefail
# One Debian package a line, so additions merge cleanly.
packages=(
  acpica-tools       # iasl: the tests decode asf-sim's tables
  clang              # the driver image, the sanitizer build, the fuzzers
  clang-format       # the source format check
  cmake
  dpkg-dev           # cpack -G DEB: dpkg-shlibdeps for the package's dependencies
  file               # cpack -G DEB: finds the programs and libraries to scan
  g++
  git                # the format check lists the tracked sources
  help2man           # the man pages, from each tool's --help and --version
  libbenchmark-dev   # bench/
  libclang-rt-dev    # the sanitizer and libFuzzer runtimes, which clang only recommends
  libgtest-dev       # tests/
  lld                # lld-link for the driver image
  ninja-build        # scripts/build.sh uses -G Ninja
  nlohmann-json3-dev # devpath --json
  openssl            # the image signing test makes a throwaway key
  pkgconf            # the consumer test links through kesto-devpath.pc
  sbsigntool         # sbsign, sbverify: scripts/sign-image.sh
  uuid-dev           # the GUID reader's reference in bench/
  valgrind           # instruction counts in bench/
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing ${missing[*]}; run this script as root to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
