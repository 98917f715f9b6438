#!/bin/sh
# Configures and builds into DIR (default: build) with extra CMake arguments.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
[ $# -gt 0 ] && shift
cmake -G Ninja -S "$root" -B "$root/$dir" "$@" >/dev/null
cmake --build "$root/$dir"
