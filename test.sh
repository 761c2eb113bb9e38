#!/usr/bin/env bash
# Builds everything and runs every test: once in an optimised build, then the unit tests and the
# game's integration tests (label asan) with AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
jobs="${VK_JOBS:-$(nproc)}"
scripts/build.sh build Release
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)
scripts/build.sh build-asan Asan vk_sanitizer_tests
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900 -L 'unit|asan')
