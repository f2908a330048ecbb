#!/usr/bin/env bash
# scripts/sign-image.sh with a throwaway key: the signed copy verifies, the
# same copy with one byte of its code changed does not, and the unsigned
# image is replaced only when --output names it.
# Usage: sign_image.sh SIGN_SCRIPT IMAGE WORK_DIR
set -euo pipefail
sign=$1
image=$2
work=$3

source "$(dirname "${BASH_SOURCE[0]}")/require_tools.bash"
require_tools openssl sbsign sbverify

rm -rf "$work"
mkdir -p "$work"
cd "$work"
status=0
failed() {
  echo "FAIL: $*" >&2
  status=1
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 \
  -subj "/CN=kesto throwaway signing key/" 2>openssl.txt || {
  cat openssl.txt >&2
  exit 1
}
cp "$image" driver.efi
cp driver.efi unsigned.efi

# Signed and verified by the script; verified once more here on its own.
if "$sign" --key key.pem --cert cert.pem driver.efi >sign.txt 2>&1; then
  sbverify --cert cert.pem driver.signed.efi >/dev/null 2>&1 ||
    failed "the signed image does not verify"
  cmp -s driver.efi unsigned.efi || failed "signing changed the unsigned image"
else
  cat sign.txt >&2
  failed "sign-image.sh failed on the built image"
fi

# One byte in the middle of the first section's data, which the signature
# covers, flipped in a signed copy.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
if [ -f driver.signed.efi ]; then
  pe=$(u32 driver.signed.efi 60)
  sections=$((pe + 24 + $(u16 driver.signed.efi $((pe + 20)))))
  raw_size=$(u32 driver.signed.efi $((sections + 16)))
  raw_offset=$(u32 driver.signed.efi $((sections + 20)))
  offset=$((raw_offset + raw_size / 2))
  cp driver.signed.efi damaged.efi
  byte=$(od -An -tu1 -j "$offset" -N1 damaged.efi | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 1)))" |
    dd of=damaged.efi bs=1 seek="$offset" conv=notrunc status=none
  cmp -s damaged.efi driver.signed.efi && failed "the byte at $offset was not changed"
  if sbverify --cert cert.pem damaged.efi >/dev/null 2>&1; then
    failed "an image changed at offset $offset after signing still verifies"
  fi
fi

# A default output that is the image itself is refused, and nothing changes.
ln -s driver.efi linked.efi
ln -s linked.efi linked.signed.efi
if "$sign" --key key.pem --cert cert.pem linked.efi >refused.txt 2>&1; then
  failed "signing over the unsigned image through a link was not refused"
fi
cmp -s driver.efi unsigned.efi || failed "a refused signing changed the unsigned image"

# Named as the output, the image is signed in place.
if "$sign" --key key.pem --cert cert.pem --output driver.efi driver.efi >inplace.txt 2>&1; then
  sbverify --cert cert.pem driver.efi >/dev/null 2>&1 || failed "the image signed in place does not verify"
else
  cat inplace.txt >&2
  failed "signing in place with --output naming the image failed"
fi

# Usage errors are status 2; a key that is no key fails with status 1.
set +e
"$sign" --cert cert.pem unsigned.efi 2>/dev/null
[ $? -eq 2 ] || failed "a missing --key was not a usage error"
echo "not a key" >bad-key.pem
"$sign" --key bad-key.pem --cert cert.pem --output bad.efi unsigned.efi 2>/dev/null
[ $? -eq 1 ] || failed "a bad key did not fail with status 1"
[ -e bad.efi ] && failed "a failed signing left an output behind"
set -e

[ $status -eq 0 ] && echo "ok: signed, verified, a changed byte refused"
exit $status
