#!/usr/bin/env bash
# Signs the driver image for UEFI Secure Boot (Authenticode, with sbsign) and
# checks the result against the certificate with sbverify before it is kept.
#
# Usage: sign-image.sh --key KEY --cert CERT [--output OUT] [IMAGE]
#   KEY    the signing key, PEM
#   CERT   its X.509 certificate, PEM
#   IMAGE  the unsigned image (default: build/bin/asf-driver.efi of this tree)
#   OUT    where the signed image goes (default: IMAGE with .efi replaced by
#          .signed.efi). The unsigned image is overwritten only when OUT names
#          it; a failed signing leaves OUT as it was.
# Exit status: 0 signed and verified, 1 signing or verification failed,
# 2 usage.
set -euo pipefail

usage() {
  sed -n 's/^# \{0,1\}//; 5,13p' "$0"
}
fail() {
  echo "sign-image: $*" >&2
  exit 1
}

key= cert= output= image=
while [ $# -gt 0 ]; do
  case $1 in
    --key | --cert | --output)
      [ $# -ge 2 ] || { echo "sign-image: $1 needs a value" >&2; usage >&2; exit 2; }
      case $1 in
        --key) key=$2 ;;
        --cert) cert=$2 ;;
        --output) output=$2 ;;
      esac
      shift 2 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "sign-image: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || { echo "sign-image: more than one image given" >&2; usage >&2; exit 2; }
[ $# -eq 1 ] && image=$1
[ -n "$key" ] || { echo "sign-image: --key is required" >&2; usage >&2; exit 2; }
[ -n "$cert" ] || { echo "sign-image: --cert is required" >&2; usage >&2; exit 2; }
[ -n "$image" ] || image=$(cd "$(dirname "$0")/.." && pwd)/build/bin/asf-driver.efi

for tool in sbsign sbverify; do
  command -v "$tool" >/dev/null || fail "$tool not found; install sbsigntool (scripts/install-deps.sh)"
done
[ -f "$image" ] || fail "$image: no such image; build it first (scripts/build.sh build)"
[ -r "$key" ] || fail "$key: cannot read the key"
[ -r "$cert" ] || fail "$cert: cannot read the certificate"

named_output=$output
if [ -z "$output" ]; then
  case $image in
    *.efi) output=${image%.efi}.signed.efi ;;
    *) output=$image.signed ;;
  esac
fi
# A default output that is the image under another name (a link) would
# replace the unsigned image without anyone having asked for it.
if [ -z "$named_output" ] && [ -e "$output" ] && [ "$output" -ef "$image" ]; then
  fail "$output is $image itself; name it with --output to sign in place"
fi

# Signed beside OUT, checked, then moved over it: OUT is never half-written.
out_dir=$(dirname -- "$output")
[ -d "$out_dir" ] || fail "$out_dir: no such folder for the signed image"
work= log=
trap 'rm -f -- ${work:+"$work"} ${log:+"$log"}' EXIT
work=$(mktemp "$out_dir/.sign-image.XXXXXX") || fail "cannot create a file in $out_dir"
log=$(mktemp) || fail "cannot create a temporary file"

if ! sbsign --key "$key" --cert "$cert" --output "$work" -- "$image" >"$log" 2>&1; then
  cat "$log" >&2
  fail "$image: sbsign failed"
fi
if ! sbverify --cert "$cert" -- "$work" >"$log" 2>&1; then
  cat "$log" >&2
  fail "$image: the signed image does not verify against $cert"
fi
chmod --reference="$image" -- "$work" 2>/dev/null || chmod 0644 -- "$work"
mv -f -- "$work" "$output" || fail "cannot write $output"
echo "sign-image: $output signed and verified"
