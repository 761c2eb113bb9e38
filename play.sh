#!/usr/bin/env bash
# Builds everything and starts the game. Extra arguments go to the game (see `--help`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
scripts/build.sh build Release
exec build/bin/vornik "$@"
