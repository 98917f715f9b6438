#!/bin/sh
# Builds the library, the simulator and their tests with ThreadSanitizer and
# runs them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build-tsan -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPLOVIX_SANITIZE=thread -DPLOVIX_BUILD_APP=OFF -DPLOVIX_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$(nproc)" -L "library|sim"
