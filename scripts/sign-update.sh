#!/bin/bash
# Signs an update package for the engine's update client. The signature
# covers a short text that names the product, the version the package is
# published as and the package's SHA-256:
#
#   product=<PRODUCT>
#   version=<VERSION>
#   sha256=<64 lower-case hex digits>
#
# (each line ends in a line feed, UTF-8). The raw 64-byte Ed25519 signature
# of that text is written to PACKAGE.sig, which is served beside the package.
# A package signed for one product or version verifies for no other.
#
# Usage: scripts/sign-update.sh KEY.pem PACKAGE PRODUCT VERSION
#   KEY.pem  the Ed25519 private key (openssl genpkey -algorithm ed25519)
#   PRODUCT  System/ProductName of the installations that take the update
#   VERSION  the version the update is offered as, e.g. 1.1
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 KEY.pem PACKAGE PRODUCT VERSION" >&2
    exit 2
fi
key=$1
package=$2
product=$3
version=$4

if [[ ! "$version" =~ ^[0-9]+(\.[0-9]+)+$ ]]; then
    echo "$0: version must be numbers joined by dots (e.g. 1.1): $version" >&2
    exit 2
fi
if [ -z "$product" ] || [[ "$product" == *$'\n'* ]] || [[ "$product" == */* ]]; then
    echo "$0: product must be one line without '/': $product" >&2
    exit 2
fi
[ -f "$package" ] || { echo "$0: no such package: $package" >&2; exit 2; }

digest=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
text=$(mktemp)
trap 'rm -f "$text"' EXIT
printf 'product=%s\nversion=%s\nsha256=%s\n' "$product" "$version" "$digest" > "$text"
# The signature replaces an older one only once it is complete.
openssl pkeyutl -sign -inkey "$key" -rawin -in "$text" -out "$package.sig.tmp"
mv -f "$package.sig.tmp" "$package.sig"
