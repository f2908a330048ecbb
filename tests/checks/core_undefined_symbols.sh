#!/usr/bin/env bash
# The firmware core needs nothing from outside itself but what the firmware
# hands it: every symbol its archive leaves undefined must be defined by one
# of its own members, except the four memory routines that the image's
# runtime file supplies.
# Usage: core_undefined_symbols.sh NM ARCHIVE
set -euo pipefail
nm=$1
archive=$2
allowed="memcpy memset memmove memcmp"

defined=$("$nm" --defined-only --format=posix "$archive" 2>/dev/null |
  awk 'NF >= 2 && $1 !~ /\[|:$/ { print $1 }' | sort -u)
undefined=$("$nm" --undefined-only --format=posix "$archive" 2>/dev/null |
  awk 'NF >= 2 && $1 !~ /\[|:$/ { print $1 }' | sort -u)

status=0
for symbol in $undefined; do
  if grep -qxF "$symbol" <<<"$defined"; then continue; fi
  case " $allowed " in *" $symbol "*) continue ;; esac
  echo "FAIL: the core needs $symbol from outside" >&2
  status=1
done
[ $status -eq 0 ] && echo "ok: $(wc -w <<<"$undefined") undefined references, all inside the core or allowed"
exit $status
