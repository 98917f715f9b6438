#!/bin/sh
# Builds everything with ThreadSanitizer (the application with Qt's
# offscreen platform) and runs every test. The launcher of the tests passes
# TSAN_OPTIONS, with the suppressions of tests/support/tsan.supp, to each
# test and the programs it starts.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build-tsan -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPLOVIX_SANITIZE=thread -DPLOVIX_BUILD_APP=ON -DPLOVIX_BUILD_BENCH=OFF
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$(nproc)"
