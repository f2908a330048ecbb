#!/usr/bin/env bash
# Reports the size of the driver image: the file, and each section's size in
# memory. Usage: image-size.sh [PATH]  (default: build/bin/asf-driver.efi)
set -euo pipefail
cd "$(dirname "$0")/.."
image=${1:-build/bin/asf-driver.efi}
if [ ! -f "$image" ]; then
  echo "image-size: $image not found; build it first (scripts/build.sh build)" >&2
  exit 1
fi
echo "$image: $(stat -c %s "$image") bytes"
objdump=$(command -v llvm-objdump || ls /usr/bin/llvm-objdump-* 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$objdump" ]; then
  echo "image-size: llvm-objdump not found; section sizes not shown" >&2
  exit 0
fi
# Section sizes in memory (hexadecimal in the listing, decimal here).
total=0
while read -r index name size _; do
  [[ $index =~ ^[0-9]+$ ]] || continue
  bytes=$((16#$size))
  total=$((total + bytes))
  printf '  %-8s %8d bytes\n' "$name" "$bytes"
done < <("$objdump" -h "$image")
printf '  %-8s %8d bytes\n' total "$total"
