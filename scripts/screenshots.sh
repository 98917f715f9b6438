#!/bin/sh
# Writes a PNG of each sheet of the main window (sheet-I2C.png, sheet-SPI.png,
# sheet-GPIO.png) and of the GPIO sheet connected to a simulated demo adapter
# with samples in its memo (sheet-GPIO-connected.png) into the build
# directory (default: build), through the tests that lay the window out
# offscreen.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
for test in app_main_form_test app_gpio_page_test; do
  [ -x "$build/tests/$test" ] || { echo "screenshots: $build/tests/$test not built" >&2; exit 1; }
done
PLOVIX_SCREENSHOT_DIR=$build QT_QPA_PLATFORM=offscreen \
  "$root/tests/support/run-isolated.sh" "$build/tests/app_main_form_test" \
  --gtest_filter=MainFormTest.WritesAScreenshotOfEachSheet
PLOVIX_SCREENSHOT_DIR=$build QT_QPA_PLATFORM=offscreen \
  "$root/tests/support/run-isolated.sh" "$build/tests/app_gpio_page_test" \
  --gtest_filter=GpioPageTest.WritesAScreenshotConnectedToTheDemoAdapter
ls "$build"/sheet-*.png
