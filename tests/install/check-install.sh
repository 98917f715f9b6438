#!/bin/sh
# check-install.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary
# prefix, starts the installed programs there with no library path set, and
# builds and runs a small C program against it twice, once through the CMake
# package and once through pkg-config.
set -eu
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/plovix-install.XXXXXX")
tool=""
trap '[ -z "$tool" ] || kill "$tool" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libquarnel.so' | head -n 1)")
export QUARNEL_DEVICE_DIR="$work/dev"
unset LD_LIBRARY_PATH
cd "$work"

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# True once the started program has ended (gone, or a zombie not yet reaped).
ended() {
  ! grep -q '^State:[[:space:]]*[^Z]' "/proc/$tool/status" 2>/dev/null
}

# The installed programs find the installed library by themselves.
bindir=$(dirname "$(find "$prefix" -type f -name plovixsim | head -n 1)")
"$bindir/plovixsim" --help >/dev/null || fail "the installed plovixsim --help failed"

# plovixtool runs until it is closed. It catches SIGTERM once its main
# window is built, and closes the window on it; the trace log it writes in
# its current directory gets its lines when the library closes it at exit.
if [ -x "$bindir/plovixtool" ]; then
  mkdir "$work/run"
  (cd "$work/run" && exec env QT_QPA_PLATFORM=offscreen "$bindir/plovixtool") \
    >"$work/plovixtool.out" 2>&1 </dev/null &
  tool=$!
  ready=""
  tries=0
  while [ -z "$ready" ] && [ "$tries" -lt 1200 ]; do  # at most about a minute
    ended && break
    if [ "$(cat "/proc/$tool/comm" 2>/dev/null)" = plovixtool ]; then
      caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$tool/status" 2>/dev/null || true)
      [ -n "$caught" ] && [ $((0x$caught & 0x4000)) -ne 0 ] && ready=yes  # SIGTERM
    fi
    [ -n "$ready" ] || sleep 0.05
    tries=$((tries + 1))
  done
  if [ -z "$ready" ]; then
    cat "$work/plovixtool.out" >&2
    fail "the installed plovixtool did not start"
  fi
  # The library it runs on is the one of the prefix, not one found elsewhere.
  grep -q " $(cd "$libdir" && pwd -P)/libquarnel\.so" "/proc/$tool/maps" ||
    fail "the installed plovixtool did not load $libdir/libquarnel.so"
  kill -TERM "$tool"
  tries=0
  while ! ended && [ "$tries" -lt 1200 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  ended || kill -KILL "$tool"
  status=0
  wait "$tool" || status=$?
  tool=""
  if [ "$status" -ne 0 ]; then
    cat "$work/plovixtool.out" >&2
    fail "the installed plovixtool ended with status $status"
  fi
  grep -q "^BUILD_VERSION: " "$work/run/plovix.log" ||
    fail "the installed plovixtool left no build lines in plovix.log"
fi

export LD_LIBRARY_PATH="$libdir"
cmake -G Ninja -S "$source/tests/install/consumer" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

PKG_CONFIG_PATH="$libdir/pkgconfig" cc "$source/tests/install/consumer/main.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quarnel) -o "$work/pc-consumer"
"$work/pc-consumer"
