#!/bin/sh
# run-fuzz.sh PROGRAM SEED_DIR [LIBFUZZER_OPTIONS...]
# Runs a fuzz target on its seed corpus in a fresh working directory with a
# fresh device directory. New inputs it finds go to corpus-NAME/ beside
# PROGRAM (with PLOVIX_FUZZ_DISCARD=1, as in CI, they are dropped at the end),
# failing inputs to artifacts/ beside PROGRAM; the seed corpus is only read.
set -u
program=$1
seeds=$2
shift 2
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
case $seeds in /*) ;; *) seeds=$(pwd)/$seeds ;; esac
name=$(basename "$program")
out=$(dirname "$program")
work=$(mktemp -d "${TMPDIR:-/tmp}/plovix-fuzz.XXXXXX") || exit 1
corpus="$out/corpus-$name"
[ "${PLOVIX_FUZZ_DISCARD:-0}" = 1 ] && corpus="$work/corpus"
mkdir -p "$corpus" "$out/artifacts" || exit 1
mkdir -m 700 "$work/dev"
QUARNEL_DEVICE_DIR="$work/dev"
export QUARNEL_DEVICE_DIR
cd "$work" || exit 1
"$program" -artifact_prefix="$out/artifacts/$name-" "$@" "$corpus" "$seeds"
status=$?
cd / && rm -rf "$work"
exit $status
