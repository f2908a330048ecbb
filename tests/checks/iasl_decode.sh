#!/usr/bin/env bash
# A real ACPI tool reads what asf-sim installs: iasl -d decodes both table
# variants, every record named and no error or warning; acpixtract reads the
# acpidump form back to the same bytes.
# Usage: iasl_decode.sh ASF_SIM WORK_DIR
set -euo pipefail
sim=$1
work=$2

source "$(dirname "${BASH_SOURCE[0]}")/require_tools.bash"
require_tools iasl acpixtract

rm -rf "$work"
mkdir -p "$work"
cd "$work"

no_alert=$(printf '00%.0s' $(seq 56))
status=0
check() {
  local name=$1 length=$2
  shift 2
  mkdir "$name"
  "$sim" --output "$name/asf.dat" "$@" >"$name/sim.txt"
  local size
  size=$(stat -c %s "$name/asf.dat")
  if [ "$size" -ne "$length" ]; then
    echo "FAIL $name: asf-sim wrote $size bytes, expected $length" >&2
    status=1
    return
  fi
  if ! (cd "$name" && iasl -d asf.dat >iasl.txt 2>&1); then
    echo "FAIL $name: iasl -d failed:" >&2
    cat "$name/iasl.txt" >&2
    status=1
    return
  fi
  if grep -Eiq 'error|warning|remark|invalid|unknown' "$name/iasl.txt" "$name/asf.dsl"; then
    echo "FAIL $name: iasl reported a problem:" >&2
    grep -Ei 'error|warning|remark|invalid|unknown' "$name/iasl.txt" "$name/asf.dsl" >&2
    status=1
  fi
  local records=("ASF Information" "ASF Remote Control" "ASF RMCP Boot Options" "ASF Address")
  [ "$length" -eq 160 ] && records+=("ASF Alerts")
  for record in "${records[@]}"; do
    if ! grep -q "Subtable Type : .. \[$record\]" "$name/asf.dsl"; then
      echo "FAIL $name: iasl did not decode the $record record" >&2
      status=1
    fi
  done
  local expected=$(( ${#records[@]} ))
  local found
  found=$(grep -c "Subtable Type" "$name/asf.dsl")
  if [ "$found" -ne "$expected" ]; then
    echo "FAIL $name: iasl decoded $found records, expected $expected" >&2
    status=1
  fi
  if ! grep -q "Addresses : 5C 68 88 C2 D2 DC A0 A2 A4 A6 C8" "$name/asf.dsl"; then
    echo "FAIL $name: the fixed SMBus addresses were not decoded" >&2
    status=1
  fi

  "$sim" --format acpidump "$@" >"$name/acpidump.txt" 2>/dev/null
  (cd "$name" && acpixtract -a acpidump.txt >acpixtract.txt 2>&1) || true
  if ! cmp -s "$name/asf.dat" "$name/asf!.dat"; then
    echo "FAIL $name: acpixtract did not read the acpidump form back to the table" >&2
    cat "$name/acpixtract.txt" >&2
    status=1
  fi
  echo "ok $name: $length bytes decoded"
}

check with-alert 160
check without-alert 116 --setup "$no_alert"
check identity 160 --oem-id AB --oem-table-id T --creator-id Q --oem-revision 0xFFFFFFFF
exit $status
