#!/bin/sh
# check-install.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary
# prefix and builds and runs a small C program against it twice, once through
# the CMake package and once through pkg-config.
set -eu
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/plovix-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libquarnel.so' | head -n 1)")
export QUARNEL_DEVICE_DIR="$work/dev"
export LD_LIBRARY_PATH="$libdir"
cd "$work"

cmake -G Ninja -S "$source/tests/install/consumer" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

PKG_CONFIG_PATH="$libdir/pkgconfig" cc "$source/tests/install/consumer/main.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quarnel) -o "$work/pc-consumer"
"$work/pc-consumer"
