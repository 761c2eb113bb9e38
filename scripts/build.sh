#!/usr/bin/env bash
# scripts/build.sh BUILD_DIR CONFIG [TARGET]   (CONFIG: Release, Debug or Asan; TARGET default: all)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir="$1"; config="$2"; target="${3:-all}"
extra=()
if [ "$config" = "Asan" ]; then
  extra=(-DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BUILD_BENCH=OFF -DVK_BUILD_APPS=ON)
else
  extra=(-DCMAKE_BUILD_TYPE="$config")
fi
gen=()
# A compiler cache, when the machine has one, makes rebuilds in fresh clones and worktrees cheap.
if command -v ccache >/dev/null 2>&1; then extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${gen[@]}" "${extra[@]}" >/dev/null
fi
cmake --build "$dir" -j "${VK_JOBS:-$(nproc)}" --target "$target"
