#!/bin/sh
# Writes a PNG of each sheet of the main window (sheet-I2C.png, sheet-SPI.png,
# sheet-GPIO.png) into the build directory (default: build), through the
# form test that lays the window out offscreen.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
test=$build/tests/app_main_form_test
[ -x "$test" ] || { echo "screenshots: $test not built" >&2; exit 1; }
PLOVIX_SCREENSHOT_DIR=$build QT_QPA_PLATFORM=offscreen \
  "$root/tests/support/run-isolated.sh" "$test" --gtest_filter=MainFormTest.WritesAScreenshotOfEachSheet
ls "$build"/sheet-*.png
