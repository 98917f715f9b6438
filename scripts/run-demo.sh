#!/bin/sh
# Runs plovixtool on a simulated AD adapter: starts plovixsim from the build
# directory (default: build) with adapter PLOVIXAD01 set up by the "demo"
# firmware command (24C04 at A0, 2 MiB flash, pin levels and ADC inputs) in a
# private device directory, and stops the simulator when the window closes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
sim=$build/plovixsim/plovixsim
tool=$build/app/plovixtool
for program in "$sim" "$tool"; do
  [ -x "$program" ] || { echo "run-demo: $program not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plovix-demo.XXXXXX")
mkdir -m 700 "$work/dev"
QUARNEL_DEVICE_DIR=$work/dev
export QUARNEL_DEVICE_DIR

"$sim" --run "PLOVIXAD01 demo" PLOVIXAD01 &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The adapter's node appears once the simulator serves it.
tries=0
until [ -n "$(ls -A "$QUARNEL_DEVICE_DIR" 2>/dev/null)" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-demo: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.1
done

# The library writes its trace log plovix.log into the current directory.
[ $# -gt 0 ] && shift
"$tool" "$@" || status=$?
exit "${status:-0}"
