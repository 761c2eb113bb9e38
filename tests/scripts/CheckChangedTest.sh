#!/usr/bin/env bash
# scripts/check.sh in small git repositories: it judges only what changed against the right base
# (the merge base with main on a branch, the first parent on main, nothing without history), fails
# on unformatted changed lines and on clang-tidy findings in changed lines, leaves old debts alone,
# and --fix formats the change.
set -uo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
for tool in clang-format clang-tidy git; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # expect WHAT CONDITION
  if ! eval "$2"; then
    echo "FAILED: $1"
    fail=1
  fi
}

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/docs" "$repo/lib" "$repo/build"
cp "$src/scripts/check.sh" "$src/scripts/check-layers.sh" "$repo/scripts/"
cp "$src/.clang-format" "$src/.clang-tidy" "$repo/"
cat > "$repo/docs/architecture.md" <<'DOC'
<!-- layers:begin -->
| from | may include |
|---|---|
| lib | lib |
<!-- layers:end -->
DOC
# A compile database of its own: clang-tidy runs on these two small files for real.
for f in Old New; do
  printf '{"directory": "%s", "command": "clang++ -std=c++20 -c %s/lib/%s.cpp", "file": "%s/lib/%s.cpp"},\n' \
    "$repo" "$repo" "$f" "$repo" "$f"
done | sed '$ s/,$//' | { echo '['; cat; echo ']'; } > "$repo/build/compile_commands.json"
# Old debts: a line that is not formatted and a copy that clang-tidy would report.
cat > "$repo/lib/Old.cpp" <<'CPP'
#include <string>

int   Spaced( int x ) { return x; }
size_t Length(std::string s) { return s.size(); }
CPP
printf '#include <string>\n\nint Twice(int x) { return 2 * x; }\n' > "$repo/lib/New.cpp"
printf 'build/\n' > "$repo/.gitignore"
cd "$repo"
git init -q -b main . && git -c user.name=t -c user.email=t@t add -A && git -c user.name=t -c user.email=t@t commit -qm base
commit() { git -c user.name=t -c user.email=t@t commit -qam "$1"; }
run() { VK_JOBS=2 scripts/check.sh build 2>&1; }

# A single commit: nothing to compare with, the layering still runs.
out=$(run); code=$?
expect "a repository without history passes ($code: $out)" '[ $code = 0 ] && grep -q "no base commit" <<<"$out"'

# A branch off main with a clean change: old debts are not the change's to fix.
git checkout -q -b feature
printf 'int Thrice(int x) { return 3 * x; }\n' >> lib/New.cpp && commit clean
out=$(run); code=$?
expect "a clean change passes beside old debts ($code: $out)" '[ $code = 0 ]'
expect "the base is the merge base with main ($out)" 'grep -q "since $(git rev-parse --short main)" <<<"$out"'

# An unformatted changed line fails; --fix formats it and the check passes again.
printf 'int   Badly( int x ) { return x; }\n' >> lib/New.cpp && commit unformatted
out=$(run); code=$?
expect "an unformatted changed line fails ($code: $out)" '[ $code = 1 ] && grep -q "not formatted" <<<"$out"'
expect "the old unformatted line is not reported ($out)" '! grep -q "Spaced" <<<"$out"'
VK_JOBS=2 scripts/check.sh --fix build >/dev/null 2>&1
expect "--fix formats the changed line" 'grep -q "^int Badly(int x) { return x; }$" lib/New.cpp'
expect "--fix leaves the old line alone" 'grep -q "^int   Spaced( int x )" lib/Old.cpp'
commit fixed
out=$(run); code=$?
expect "after --fix the check passes ($code: $out)" '[ $code = 0 ]'

# A clang-tidy finding on a changed line fails and names the file; the old one in Old.cpp does not.
printf 'size_t Count(std::string s) { return s.size(); }\n' >> lib/New.cpp && commit tidy
out=$(run); code=$?
expect "a tidy finding on a changed line fails ($code: $out)" '[ $code = 1 ] && grep -q "lib/New.cpp:.*performance-unnecessary-value-param" <<<"$out"'
expect "the old finding is not reported ($out)" '! grep -q "lib/Old.cpp" <<<"$out"'

# On main itself the base is the first parent.
git checkout -q main
printf 'int Four(int x) { return 4 * x; }\n' >> lib/New.cpp && commit "on main"
out=$(run); code=$?
expect "on main the base is the first parent ($code: $out)" '[ $code = 0 ] && grep -q "since $(git rev-parse --short HEAD^1)" <<<"$out"'

# VK_CHECKS=warn reports but does not fail.
printf 'int   Five( int x ) { return x; }\n' >> lib/New.cpp && commit "bad on main"
out=$(VK_CHECKS=warn run); code=$?
expect "VK_CHECKS=warn reports without failing ($code: $out)" '[ $code = 0 ] && grep -q "not formatted" <<<"$out"'

[ $fail = 0 ] && echo "check: all cases pass"
exit $fail
