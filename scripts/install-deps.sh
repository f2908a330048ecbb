#!/usr/bin/env bash
# Installs what a job needs on a bare Debian 12 machine. Usage:
#   install-deps.sh [run|build|test]
#     run    scripts/run.sh: asf-sim and the driver image
#     build  the library, the tools, their man pages and the Debian package
#     test   everything the tests, the checks, the benchmarks and the fuzzers
#            use (the default; scripts/test.sh and CI)
# Each set holds the one before it. Safe to re-run: it only calls apt-get for
# packages that are missing, and only as root.
set -euo pipefail
wanted=${1:-test}
case $wanted in
  run) sets=" run " ;;
  build) sets=" run build " ;;
  test) sets=" run build test " ;;
  *)
    echo "usage: install-deps.sh [run|build|test]" >&2
    exit 2
    ;;
esac
# One Debian package a line with the set that first needs it, so additions
# merge cleanly.
packages=(
  "cmake               run"
  "clang               run   # the driver image; the sanitizer build and the fuzzers"
  "g++                 run"
  "lld                 run   # lld-link for the driver image"
  "ninja-build         run   # scripts/build.sh and scripts/run.sh use -G Ninja"
  "nlohmann-json3-dev  run   # devpath --json; the tools are configured together"
  "dpkg-dev            build # cpack -G DEB: dpkg-shlibdeps for the package's dependencies"
  "file                build # cpack -G DEB: finds the programs and libraries to scan"
  "git                 build # the man pages' date; the format check lists the tracked sources"
  "help2man            build # the man pages, from each tool's --help and --version"
  "llvm                build # llvm-readobj: scripts/image-size.sh's section sizes"
  "acpica-tools        test  # iasl: the tests decode asf-sim's tables"
  "ansible-core        test  # ansible/: the playbook checks"
  "bash-completion     test  # the completion scripts' tests"
  "clang-format        test  # the source format check"
  "clang-tidy          test  # the lint check: run-clang-tidy-14 over the g++ build"
  "libbenchmark-dev    test  # bench/"
  "libclang-rt-dev     test  # the sanitizer and libFuzzer runtimes, which clang only recommends"
  "libgtest-dev        test  # tests/"
  "lintian             test  # the Debian package's check"
  "man-db              test  # the install test renders the section 3 pages with man"
  "openssl             test  # the image signing test makes a throwaway key"
  "pkgconf             test  # the consumer test links through kesto-devpath.pc"
  "python3-pytest      test  # python/ tests"
  "sbsigntool          test  # sbsign, sbverify: scripts/sign-image.sh"
  "uuid-dev            test  # the GUID reader's reference in bench/"
  "valgrind            test  # instruction counts in bench/"
  "zsh                 test  # the zsh completion's test"
)
missing=()
for entry in "${packages[@]}"; do
  read -r package set _ <<<"$entry"
  [[ $sets == *" $set "* ]] || continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing ${missing[*]}; run this script as root to install them" >&2
  exit 1
fi
echo "install-deps: installing the $wanted set's ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
