#!/usr/bin/env bash
# Regenerates docs/protocol-classes.md from the build's networked class table.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build.sh build Release vornik
build/bin/vornik --net-classes > docs/protocol-classes.md
