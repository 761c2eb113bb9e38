#!/usr/bin/env bash
# scripts/check-layers.sh [ROOT]: checks every quoted #include of the tree against the allowed
# arrows between folders. The arrows are read from the table between the "layers:begin" and
# "layers:end" markers in docs/architecture.md, so the document and the check cannot drift apart:
#   | from | may include |
#   | characters | platform, characters, combat, core/Vornik.h |
# An entry without a slash allows the whole folder, one with a slash that one header only; "*"
# allows everything. Every top-level folder with sources needs a row (a new folder is a decision
# about the layers). Prints each breach as FILE:LINE: and exits 1 when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
doc="$root/docs/architecture.md"
[ -f "$doc" ] || { echo "check-layers: $doc is missing" >&2; exit 2; }

rules=$(awk '/<!-- layers:begin -->/{on=1; next} /<!-- layers:end -->/{on=0} on && /^\|/' "$doc" |
  awk -F'|' 'NR > 2 { gsub(/[ `]/, "", $2); gsub(/[ `]/, "", $3); if ($2 != "") print $2 " " $3 }')
[ -n "$rules" ] || { echo "check-layers: no layer table in $doc" >&2; exit 2; }

declare -A allowed
while read -r from list; do
  allowed[$from]="$list"
done <<<"$rules"

cd "$root"
status=0
breaches=0
# Top-level folders with sources (build trees left out) must each have a row.
scan=()
for d in */; do
  d="${d%/}"
  case "$d" in build*|cmake|content|docs|scripts) continue ;; esac
  [ -n "$(find "$d" -type f \( -name '*.h' -o -name '*.cpp' \) -print -quit)" ] || continue
  scan+=("$d")
  if [ -z "${allowed[$d]+set}" ]; then
    echo "$d/: folder has no row in the layer table of docs/architecture.md"
    breaches=$((breaches + 1))
    status=1
  fi
done

# Every quoted include of a source file under those folders: "file:line:target".
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"${rest#*:}")
  from="${file%%/*}"
  to="${target%%/*}"
  [ "$to" = "$target" ] && continue  # a file next to the includer
  [ -n "${allowed[$from]+set}" ] || continue  # reported above
  list="${allowed[$from]}"
  [ "$list" = "*" ] && continue
  ok=0
  IFS=',' read -ra entries <<<"$list"
  for e in "${entries[@]}"; do
    if [ "$e" = "$to" ] || [ "$e" = "$target" ]; then ok=1; break; fi
  done
  if [ $ok = 0 ]; then
    echo "$file:$line: $from/ may not include \"$target\" (docs/architecture.md, Layers)"
    breaches=$((breaches + 1))
    status=1
  fi
done < <(for f in "${scan[@]}"; do
           [ -d "$f" ] || continue
           grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" --include='*.h' --include='*.hpp' \
             --include='*.cpp' --include='*.cc' || true
         done)
if [ $status = 0 ]; then
  echo "check-layers: every include follows the arrows of docs/architecture.md"
else
  echo "check-layers: $breaches include(s) break the layering" >&2
fi
exit $status
