#!/bin/sh
# Writes PNGs into the build directory (default: build), through the tests
# that lay the windows out offscreen: each sheet of the main window
# (sheet-I2C.png, sheet-SPI.png, sheet-GPIO.png), the GPIO sheet connected to
# a simulated demo adapter with samples in its memo (sheet-GPIO-connected.png),
# and the upgrade and About dialogs (dialog-upgrade.png, dialog-about.png).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
shoot() {
  [ -x "$build/tests/$1" ] || { echo "screenshots: $build/tests/$1 not built" >&2; exit 1; }
  PLOVIX_SCREENSHOT_DIR=$build QT_QPA_PLATFORM=offscreen \
    "$root/tests/support/run-isolated.sh" "$build/tests/$1" --gtest_filter="$2"
}
shoot app_main_form_test MainFormTest.WritesAScreenshotOfEachSheet
shoot app_gpio_page_test GpioPageTest.WritesAScreenshotConnectedToTheDemoAdapter
shoot app_upgrade_dialog_test UpgradeTest.WritesAScreenshot
shoot app_about_dialog_test AboutTest.WritesAScreenshot
ls "$build"/sheet-*.png "$build"/dialog-*.png
