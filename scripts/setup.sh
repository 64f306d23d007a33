#!/bin/bash
# Installs the packages the build and the tests need (Debian 12, as root or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
packages=$(cat .ci/packages)
echo "setup: refreshing Debian's package lists (apt-get update)..."
$SUDO apt-get update -qq
echo "setup: installing $(echo $packages | wc -w) packages the build and the tests need:"
echo "$packages" | tr '\n' ' ' | fold -s -w 76 | sed 's/^/    /'
echo
$SUDO apt-get install -y -qq --no-install-recommends $packages >/dev/null
echo "setup: done; next, ./scripts/demo.sh starts the demo and ./scripts/test.sh runs the tests."
