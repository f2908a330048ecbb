#!/usr/bin/env bash
# The driver image fits its flash budget: at most LIMIT bytes on disk. On a
# failure the section sizes show where the room went.
# Usage: image_size.sh IMAGE LIMIT SIZE_SCRIPT
set -euo pipefail
image=$1
limit=$2
size_script=$3

[ -f "$image" ] || { echo "FAIL: no image $image" >&2; exit 1; }
size=$(stat -c %s "$image")
"$size_script" "$image"
if [ "$size" -gt "$limit" ]; then
  echo "FAIL: $image is $size bytes, over the $limit-byte budget" >&2
  exit 1
fi
