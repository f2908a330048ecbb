#!/usr/bin/env bash
# The driver image does not depend on where it is built: the image target
# built once more in a build folder of another absolute path (and length)
# gives the same bytes as the reference build's image, and neither names the
# source or a build folder. On a difference, the first differing offsets are
# shown.
# Usage: image_reproducible.sh SOURCE_DIR REFERENCE_IMAGE WORK_DIR [CMAKE_OPTION...]
set -euo pipefail
source_dir=$1
reference=$2
work=$3
shift 3

[ -f "$reference" ] || { echo "FAIL: no reference image $reference" >&2; exit 1; }
rm -rf "$work"
# Another depth and length than any usual build folder.
build=$work/elsewhere/a-second-build-folder-for-the-image
mkdir -p "$build"
if ! cmake -S "$source_dir" -B "$build" -G Ninja "$@" >"$work/configure.txt" 2>&1; then
  cat "$work/configure.txt" >&2
  echo "FAIL: configuring $build failed" >&2
  exit 1
fi
if ! nice cmake --build "$build" --target asf_driver_image >"$work/build.txt" 2>&1; then
  cat "$work/build.txt" >&2
  echo "FAIL: building the image in $build failed" >&2
  exit 1
fi
second=$build/bin/asf-driver.efi

status=0
if ! cmp -s "$reference" "$second"; then
  echo "FAIL: $reference and $second differ ($(stat -c %s "$reference") and" \
    "$(stat -c %s "$second") bytes); first differing offsets:" >&2
  # cmp -l: 1-based offset, then both bytes in octal.
  cmp -l "$reference" "$second" 2>/dev/null | head -n 20 | while read -r at one other; do
    printf '  0x%06x: %02x against %02x\n' $((at - 1)) $((8#$one)) $((8#$other)) >&2
  done
  status=1
fi
reference_build=$(cd "$(dirname "$reference")/.." && pwd)
for path in "$source_dir" "$reference_build" "$build"; do
  for image in "$reference" "$second"; do
    if grep -qaF -- "$path" "$image"; then
      echo "FAIL: $image holds the path $path" >&2
      status=1
    fi
  done
done
if [ $status -eq 0 ]; then
  echo "ok: $(stat -c %s "$second") identical bytes, no build path inside"
  rm -rf "$work"
fi
exit $status
