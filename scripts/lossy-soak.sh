#!/usr/bin/env bash
# scripts/lossy-soak.sh [SECONDS] [BUILD_DIR]
# The lossy-network end-to-end test for longer than CI runs it (default two minutes): three clients
# behind relays with 20 % loss and 200 ms delay each way, on loopback. Prints the measured latency
# of reliable events; fails on a disconnect, a lost event, a frozen copy or a late time-out.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-120}"
dir="${2:-build}"
export VK_SOURCE_DIR="$PWD" VK_BINARY_DIR="$PWD/$dir" VK_LOSSY_SECONDS="$seconds"
"$dir/tests/e2e/net/net_e2e_tests" --gtest_filter='LossyNetworkE2E.*'
