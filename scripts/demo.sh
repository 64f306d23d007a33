#!/bin/bash
# Builds, then starts the engine on the demo application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec build/bin/vesk
