#!/usr/bin/env bash
# Reads the window through the accessibility bus, as a screen reader does: a virtual X display,
# a D-Bus session of the test's own with the AT-SPI bus in it, and the window on a loaded capture.
# Exit status 77 (skipped) with the reason when one of them cannot start here.
#
#   run.sh DECODER CAPTURE
set -euo pipefail
decoder=$1 capture=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
skip() { echo "skipped: $*"; exit 77; }
for tool in xvfb-run Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $candidate ]] && launcher=$candidate && break
done
[[ -n $launcher ]] || skip "at-spi-bus-launcher is not installed (at-spi2-core)"
[[ -x $python ]] && "$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The window's settings and data stay in the test's folder, never the user's.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$capture" "$work/pass.kss"
exec xvfb-run -a -s "-screen 0 1366x768x24" \
  dbus-run-session -- "$python" "$here/read_window.py" "$launcher" "$decoder" "$work/pass.kss"
