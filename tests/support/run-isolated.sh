#!/bin/sh
# run-isolated.sh [NAME=value...] PROGRAM [ARGS...]
# Runs a test program in a fresh working directory with a fresh device
# directory, and removes both afterwards.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/plovix-test.XXXXXX") || exit 1
mkdir -m 700 "$work/dev"
QUARNEL_DEVICE_DIR="$work/dev"
export QUARNEL_DEVICE_DIR
while [ $# -gt 0 ]; do
  case $1 in
    *=*) export "$1"; shift ;;
    *) break ;;
  esac
done
program=$1
shift
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
cd "$work" || exit 1
"$program" "$@"
status=$?
cd / && rm -rf "$work"
exit $status
