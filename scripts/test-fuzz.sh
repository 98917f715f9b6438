#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz, and runs each for a short, fixed
# number of inputs on its seed corpus. Only what the targets need is built.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
CC=clang CXX=clang++ "$root/scripts/build.sh" build-fuzz -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DPLOVIX_BUILD_FUZZ=ON \
  -DPLOVIX_SANITIZE=address,undefined -DPLOVIX_BUILD_APP=OFF -DPLOVIX_BUILD_TESTS=OFF \
  -DPLOVIX_BUILD_BENCH=OFF
ctest --test-dir "$root/build-fuzz" -L fuzz --output-on-failure -j "$(nproc)"
