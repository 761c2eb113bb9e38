#!/usr/bin/env bash
# scripts/fuzz-net.sh [SECONDS] [BUILD_DIR]: the network fuzz target (see scripts/fuzz.sh).
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh" net "$@"
