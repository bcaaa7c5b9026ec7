#!/usr/bin/env bash
# The desktop notice test on a virtual X display in a D-Bus session of its own, where the test
# puts its stand-in tray watcher and notification service. Exit status 77 (skipped) with the
# reason when one of them cannot start here.
#
#   run.sh TEST_BINARY
set -euo pipefail
binary=$1
skip() { echo "skipped: $*"; exit 77; }
for tool in xvfb-run Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No desktop's own theme: Qt's generic one, which reaches the tray over D-Bus.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$binary" --gtest_filter='DesktopNoticeTest.*'
