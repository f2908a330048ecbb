#!/usr/bin/env bash
# Installs what the build and tests need beyond the base image. Safe to re-run:
# it only calls apt-get for packages that are missing, and only as root.
set -euo pipefail
packages=(acpica-tools clang clang-format lld nlohmann-json3-dev libbenchmark-dev openssl sbsigntool uuid-dev valgrind)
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
