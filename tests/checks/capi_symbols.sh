#!/usr/bin/env bash
# Proves the shape of the C library: the shared one is named by its soname and
# exports the API and nothing else; the static one defines no other global
# symbol (the C++ runtime's shared template code aside, which is weak); and
# neither holds writable data, so the library keeps no state between calls.
# Usage: capi_symbols.sh NM READELF OBJDUMP SHARED_LIBRARY STATIC_LIBRARY
set -euo pipefail
nm=$1 readelf=$2 objdump=$3 shared=$4 static=$5
api="kesto_devpath_free
kesto_devpath_from_text
kesto_devpath_node_from_text
kesto_devpath_node_to_text
kesto_devpath_status_text
kesto_devpath_to_text
kesto_devpath_version"
failed=0

soname=$("$readelf" -d "$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != libkesto-devpath.so.0 ]; then
  echo "capi_symbols: $shared has soname '$soname', not libkesto-devpath.so.0"
  failed=1
fi

exported=$("$nm" -D --defined-only "$shared" | awk '{print $3}' | sed 's/@.*//' | sort -u)
if [ "$exported" != "$api" ]; then
  echo "capi_symbols: $shared exports:"
  echo "$exported" | sed 's/^/  /'
  failed=1
fi

defined=$("$nm" --defined-only -g "$static" | awk 'NF == 3 && $2 ~ /^[A-Z]$/ && $2 !~ /^[VW]$/ {print $3}' |
  sort -u)
if [ "$defined" != "$api" ]; then
  echo "capi_symbols: $static defines as global:"
  echo "$defined" | sed 's/^/  /'
  failed=1
fi

# Objects in writable sections (constant tables with pointers sit in
# .data.rel.ro; the exception personality's pointer, set at load, aside).
writable=$("$objdump" -t "$static" | awk '$3 == "O" && $4 ~ /^\.(data|bss|tdata|tbss)/ &&
    $4 !~ /^\.data\.rel\.ro/ {print $NF}' |
  grep -v '^DW\.ref\.' || true)
if [ -n "$writable" ]; then
  echo "capi_symbols: $static holds writable data:"
  echo "$writable" | sed 's/^/  /'
  failed=1
fi
exit $failed
