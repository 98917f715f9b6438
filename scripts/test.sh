#!/bin/sh
# Installs what is needed, checks that every C++ file is formatted by
# clang-format, builds, and runs every test three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build; then the fuzz targets run briefly on their seed
# corpora (tests/fuzz).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"

"$root/scripts/build.sh" build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

"$root/scripts/build.sh" build-asan -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPLOVIX_SANITIZE=address,undefined -DPLOVIX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

"$root/scripts/test-tsan.sh"

# The fuzz targets need clang, which install-deps.sh installs.
if command -v clang++ >/dev/null 2>&1; then
  "$root/scripts/test-fuzz.sh"
fi
