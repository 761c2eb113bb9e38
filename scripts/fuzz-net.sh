#!/usr/bin/env bash
# scripts/fuzz-net.sh [SECONDS] [BUILD_DIR]
# Builds the networking fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for a bounded
# time (default 60 s) on a corpus kept in the build directory. Exits non-zero when the fuzzer finds
# a crash; the reproducer is left in BUILD_DIR/artifacts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
dir="${2:-build-fuzz-net}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S fuzz/net -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target fuzz_net_dispatch -j "${VK_JOBS:-$(nproc)}"
mkdir -p "$dir/corpus" "$dir/artifacts"
"$dir/fuzz_net_dispatch" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -dict=fuzz/net/net.dict -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus"
