#!/usr/bin/env bash
# scripts/check-layers.sh on small trees: it passes the allowed arrows (whole folders, single
# headers, "*", same-folder includes) and reports every breach with its file and line, and a folder
# that has no row.
set -uo pipefail
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail=0
expect() {  # expect WHAT CONDITION
  if ! eval "$2"; then
    echo "FAILED: $1"
    fail=1
  fi
}

mkdir -p "$tree/docs" "$tree/platform/core" "$tree/combat" "$tree/characters" "$tree/tests"
cat > "$tree/docs/architecture.md" <<'DOC'
Text before the table is ignored.
| not | the table |
<!-- layers:begin -->
| from | may include |
|---|---|
| platform | platform |
| combat | platform, combat, `characters/DamagePackage.h` |
| characters | platform, characters, combat |
| tests | * |
<!-- layers:end -->
DOC
printf '#include "platform/core/A.h"\n#include <vector>\n#include "Local.h"\n' > "$tree/platform/core/A.h"
printf '#include "characters/DamagePackage.h"\n#include "platform/core/A.h"\n' > "$tree/combat/Ray.cpp"
printf '#include "combat/Ray.h"\n#include "characters/Other.h"\n' > "$tree/characters/Human.h"
printf '#include "anything/At.h"\n' > "$tree/tests/T.cpp"

out=$("$script" "$tree" 2>&1); code=$?
expect "a clean tree passes (got $code: $out)" '[ $code = 0 ]'

# Breaches: the engine reaching into the game, one header too many, an indented include.
printf '#include "characters/Human.h"\n' >> "$tree/platform/core/A.h"
printf '  #  include "characters/HumanCharacter.h"\n' >> "$tree/combat/Ray.cpp"
out=$("$script" "$tree" 2>&1); code=$?
expect "breaches fail" '[ $code = 1 ]'
expect "the engine breach is named with its line ($out)" 'grep -q "platform/core/A.h:4: platform/ may not include \"characters/Human.h\"" <<<"$out"'
expect "a header outside the allowed one is named ($out)" 'grep -q "combat/Ray.cpp:3: combat/ may not include \"characters/HumanCharacter.h\"" <<<"$out"'
expect "allowed includes are not reported ($out)" '! grep -q "DamagePackage\|Other.h\|anything/At.h" <<<"$out"'

# A folder without a row.
mkdir -p "$tree/vehicles" && printf '#include "platform/core/A.h"\n' > "$tree/vehicles/Car.cpp"
out=$("$script" "$tree" 2>&1); code=$?
expect "a folder without a row is reported ($out)" 'grep -q "^vehicles/: folder has no row" <<<"$out"'

# No table at all is an error of its own (exit 2), never a pass.
printf 'no table here\n' > "$tree/docs/architecture.md"
"$script" "$tree" >/dev/null 2>&1; code=$?
expect "a missing table is an error (got $code)" '[ $code = 2 ]'

[ $fail = 0 ] && echo "check-layers: all cases pass"
exit $fail
