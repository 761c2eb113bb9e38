#!/usr/bin/env bash
# scripts/fuzz.sh TARGET [SECONDS] [BUILD_DIR]     TARGET: net | content | anim | navmesh | ui
# Builds a fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for a bounded time (default
# 60 s) on a corpus kept in the build directory. Exits non-zero when the fuzzer finds a crash; the
# reproducer is left in BUILD_DIR/artifacts-TARGET. Installs clang when it is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
target="${1:?usage: scripts/fuzz.sh net|content|anim|navmesh|ui [SECONDS] [BUILD_DIR]}"
seconds="${2:-60}"
dir="${3:-build-fuzz}"
case "$target" in
  net) exe=fuzz_net_dispatch; dict=fuzz/net/net.dict; maxlen=4096 ;;
  content) exe=fuzz_content; dict=fuzz/content/content.dict; maxlen=8192 ;;
  anim) exe=fuzz_anim_controller; dict=fuzz/anim/anim.dict; maxlen=8192 ;;
  navmesh) exe=fuzz_navmesh; dict=fuzz/navmesh/navmesh.dict; maxlen=32768 ;;
  ui) exe=fuzz_rich_text; dict=fuzz/ui/ui.dict; maxlen=2048 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
printf 'clang\nlibclang-rt-14-dev\n' > /tmp/vk-fuzz-packages.txt
scripts/install-deps.sh /tmp/vk-fuzz-packages.txt
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S fuzz -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target "$exe" -j "${VK_JOBS:-$(nproc)}"
mkdir -p "$dir/corpus-$target" "$dir/artifacts-$target"
# Seeds kept in the tree (edge cases found worth keeping) are read as well; new finds go to the
# build directory's corpus.
seeds=()
if [ -d "fuzz/$target/corpus" ]; then seeds=("fuzz/$target/corpus"); fi
# The mesh fuzzer starts from a real baked file without its digest (the target seals every input).
if [ "$target" = navmesh ] && [ ! -f "$dir/corpus-$target/nav_test" ]; then
  head -c -8 content/scenes/nav_test.navmesh > "$dir/corpus-$target/nav_test"
fi
"$dir/$exe" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=4096 \
  -dict="$dict" -artifact_prefix="$dir/artifacts-$target/" -print_final_stats=1 "$dir/corpus-$target" "${seeds[@]}"
