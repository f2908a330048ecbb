#!/usr/bin/env bash
# Reports the size of the driver image: the file, and each section's size in
# memory and in the file. Usage: image-size.sh [PATH]
# (default: build/bin/asf-driver.efi)
set -euo pipefail
# A PATH given is the caller's, so the folder is not changed.
image=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/bin/asf-driver.efi}
if [ ! -f "$image" ]; then
  echo "image-size: $image not found; build it first (scripts/build.sh build)" >&2
  exit 1
fi
echo "$image: $(stat -c %s "$image") bytes"
readobj=$(command -v llvm-readobj || ls /usr/bin/llvm-readobj-* 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$readobj" ]; then
  echo "image-size: llvm-readobj not found (Debian package llvm); section sizes not shown" >&2
  exit 0
fi
printf '  %-8s %10s %10s\n' section memory file
total=0
name=
while read -r key value _; do
  case $key in
    Name:) name=$value ;;
    VirtualSize:) memory=$((value)) ;;
    RawDataSize:)
      printf '  %-8s %10d %10d\n' "$name" "$memory" "$value"
      total=$((total + memory)) ;;
  esac
done < <("$readobj" --sections "$image")
printf '  %-8s %10d\n' total "$total"
