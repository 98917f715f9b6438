#!/bin/sh
# Installs what is needed, builds, and runs the bench application on a
# simulated adapter.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build
exec "$root/scripts/run-demo.sh" "$root/build"
