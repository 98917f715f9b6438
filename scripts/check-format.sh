#!/bin/sh
# Fails when a C++ file of ours differs from what clang-format makes of it
# with the tree's .clang-format; lists the files that differ.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cpp' '*.h')
else
  files=$(find driver library plovixsim app tests bench -name '*.cpp' -o -name '*.h')
fi
differ=""
for f in $files; do
  clang-format --style=file "$f" | cmp -s - "$f" || differ="$differ $f"
done
if [ -n "$differ" ]; then
  echo "not formatted by clang-format (run clang-format -i on them):" >&2
  for f in $differ; do echo "  $f" >&2; done
  exit 1
fi
