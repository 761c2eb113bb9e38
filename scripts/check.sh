#!/usr/bin/env bash
# scripts/check.sh [--fix] [BUILD_DIR]   (BUILD_DIR default: build; run after building it)
#
# The habits the tree keeps, checked on what changed:
#   1. clang-format (.clang-format) on the changed lines of changed C++ files;
#   2. clang-tidy (.clang-tidy) on the changed lines of changed C++ files, with
#      BUILD_DIR/compile_commands.json;
#   3. the layering of the whole tree (scripts/check-layers.sh).
# "Changed" is against a base commit: VK_CHECK_BASE when set; else the merge base with `main` (or
# `origin/main`) when HEAD is a branch off it; else HEAD's first parent (HEAD is main itself, or
# there is no main). With no base at all (a single-commit or shallow clone) only the layering runs.
# Uncommitted changes count as changed.
#
# --fix reformats the changed lines in place instead of failing on them. VK_CHECKS=warn reports
# every finding but exits 0 (for a local look; CI keeps the default, which fails).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
build="${1:-build}"
jobs="${VK_JOBS:-2}"
status=0
note() { echo "check: $*"; }
finding() { status=1; }

# ---- base commit ----
base="${VK_CHECK_BASE:-}"
if [ -z "$base" ]; then
  mainref=""
  for r in main origin/main; do
    if git rev-parse -q --verify "$r^{commit}" >/dev/null 2>&1; then mainref="$r"; break; fi
  done
  if [ -n "$mainref" ]; then
    mb=$(git merge-base HEAD "$mainref" 2>/dev/null || true)
    if [ -n "$mb" ] && [ "$mb" != "$(git rev-parse HEAD)" ]; then base="$mb"; fi
  fi
  if [ -z "$base" ] && git rev-parse -q --verify 'HEAD^1^{commit}' >/dev/null 2>&1; then base=$(git rev-parse 'HEAD^1'); fi
fi

changed=()
if [ -n "$base" ]; then
  while IFS= read -r f; do
    [ -f "$f" ] && changed+=("$f")
  done < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.h' '*.hpp' '*.cpp' '*.cc' | grep -v '^build' || true)
  note "${#changed[@]} changed C++ file(s) since $(git rev-parse --short "$base")"
else
  note "no base commit to compare with: format and tidy checks skipped"
fi

# ---- 1. format ----
if [ ${#changed[@]} -gt 0 ]; then
  if ! command -v clang-format >/dev/null || ! git clang-format -h >/dev/null 2>&1; then
    note "clang-format is not installed (scripts/debian-packages.txt lists it)"
    finding
  elif [ $fix = 1 ]; then
    git clang-format -q --binary "$(command -v clang-format)" "$base" -- "${changed[@]}" || true
    note "changed lines reformatted"
  else
    diff=$(git clang-format --diff --binary "$(command -v clang-format)" "$base" -- "${changed[@]}" 2>&1 || true)
    if [ -n "$diff" ] && ! grep -qE '^(no modified files to format|clang-format did not modify any files)$' <<<"$diff"; then
      echo "$diff"
      note "changed lines are not formatted: scripts/check.sh --fix formats them"
      finding
    else
      note "format: clean"
    fi
  fi
fi

# ---- 2. tidy ----
# Findings count on the changed lines only (clang-tidy-diff's line filter): what was there before
# is not the change's to fix. Headers are checked with the command of a source beside them.
if [ ${#changed[@]} -gt 0 ]; then
  tidydiff=$(command -v clang-tidy-diff || command -v clang-tidy-diff.py || ls /usr/bin/clang-tidy-diff-*.py 2>/dev/null | head -1 || true)
  if ! command -v clang-tidy >/dev/null || [ -z "$tidydiff" ]; then
    note "clang-tidy is not installed (scripts/debian-packages.txt lists it)"
    finding
  elif [ ! -f "$build/compile_commands.json" ]; then
    note "$build/compile_commands.json is missing: build first (scripts/build.sh $build Release)"
    finding
  else
    # The build's precompiled headers are GCC's; clang reads the same sources without them.
    db=$(mktemp -d)
    trap 'rm -rf "$db"' EXIT
    # A batched (unity) build lists its batch files only: give each source the command of its batch.
    /usr/bin/python3 - "$build/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
out = []
for e in entries:
    if re.search(r"/Unity/unity_[^/]*\.(cxx|c)$", e["file"]):
        try:
            sources = re.findall(r'^#include "([^"]+)"', open(e["file"]).read(), re.M)
        except OSError:
            continue
        for src in sources:
            out.append(dict(e, file=src, command=e["command"].replace(e["file"], src)))
    else:
        out.append(e)
json.dump(out, open(sys.argv[2], "w"))
PY
    sed -i -e 's/ -fpch-preprocess//g' -e 's/ -Winvalid-pch//g' -e 's/ -include [^ ]*cmake_pch\.hxx//g' \
      "$db/compile_commands.json"
    out=$(git diff -U0 "$base" -- "${changed[@]}" |
      "$tidydiff" -p1 -path "$db" -j "$jobs" -quiet -iregex '.*\.(cpp|cc|h|hpp)' 2>/dev/null || true)
    if grep -qE ': (error|warning): ' <<<"$out"; then
      grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$out"
      note "clang-tidy found problems on changed lines (above)"
      finding
    else
      note "tidy: clean"
    fi
  fi
fi

# ---- 3. layering ----
if ! scripts/check-layers.sh; then finding; fi

if [ $status != 0 ] && [ "${VK_CHECKS:-}" = "warn" ]; then
  note "findings above (VK_CHECKS=warn: not failing)"
  exit 0
fi
exit $status
