#!/usr/bin/env bash
# qib2-decode --audio default through a real sound server: a PulseAudio of the test's own (its
# runtime folder and home in a temporary folder, no network module) with a null sink whose monitor
# is the default capture device, which ALSA's default device reaches through the pulse plugin.
# A generated pass is played into the sink and every beacon must reach the recording's CSV as the
# batch command writes it for the capture; Dire Wolf killed in the middle of the reception is
# started again and the pass after it still decodes; SIGTERM ends it all with no Dire Wolf left.
#
#   sound_card.sh QIB2_DECODE AFSK_AUDIO GEN_CAPTURE
#
# Exits with 77 (skipped) and says why where Dire Wolf or a sound server is not available.
set -euo pipefail
[[ $# == 3 ]] || { echo "usage: $0 QIB2_DECODE AFSK_AUDIO GEN_CAPTURE" >&2; exit 2; }
decode=$1
afsk=$2
gen=$3
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v direwolf >/dev/null || skip "direwolf is not installed (Debian package direwolf)"
command -v pulseaudio >/dev/null || skip "no sound server: pulseaudio is not installed (Debian package pulseaudio)"
command -v paplay >/dev/null || skip "paplay is not installed (Debian package pulseaudio-utils)"
[[ -e /usr/share/alsa/alsa.conf.d/pulse.conf ]] || skip "ALSA's pulse plugin is not installed (Debian package libasound2-plugins)"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -m 700 run home
export XDG_RUNTIME_DIR=$work/run HOME=$work/home PULSE_RUNTIME_PATH=$work/run/pulse
unset PULSE_SERVER DISPLAY

# Waits up to twenty seconds for a command to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -L "module-null-sink sink_name=qib2 rate=48000" -L module-native-protocol-unix >pulse.log 2>&1 &
pids+=($!)
wait_for pactl info >/dev/null 2>&1 || { cat pulse.log; skip "the sound server does not start here"; }
pactl set-default-sink qib2
pactl set-default-source qib2.monitor

seed=${QIB2_LIVE_SEED:-$RANDOM}
echo "seed $seed (QIB2_LIVE_SEED=$seed replays it)"
"$gen" --beacons 6 --seed "$seed" --cmd9-percent 0 -o capture.kss >/dev/null 2>&1
"$decode" capture.kss >/dev/null
"$afsk" --rate 48000 capture.kss | sox -t raw -r 48000 -e signed -b 16 -c 1 - pass.wav 2>/dev/null ||
  "$afsk" --rate 48000 capture.kss >pass.raw
play() {
  if [[ -e pass.wav ]]; then paplay --device=qib2 pass.wav; else paplay --device=qib2 --raw --rate=48000 --channels=1 --format=s16le pass.raw; fi
}
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

mkdir rec
"$decode" --audio default --record-dir rec >live.out 2>live.err &
pid=$!
pids+=($pid)
wait_for grep -q '^connected' live.out || { cat live.out live.err; echo "FAILED: the reception did not start"; exit 1; }
play
# The first pass is in: every beacon of it, then Dire Wolf killed and started again.
wait_for bash -c "[[ \$(grep -c '^beacon ' live.out) -ge 6 ]]" || fail "the first pass did not come through: $(grep -c '^beacon ' live.out) beacons"
old=$(pgrep -P "$pid" -x direwolf)
kill -9 "$old"
wait_for bash -c "n=\$(pgrep -P $pid -x direwolf) && [[ \$n != $old ]] && grep -q 'again' live.out" ||
  fail "Dire Wolf was not started again after it died"
play
wait_for bash -c "[[ \$(grep -c '^beacon ' live.out) -ge 12 ]]" || fail "the pass after the restart did not come through: $(grep -c '^beacon ' live.out) beacons"
dw=$(pgrep -P "$pid" -x direwolf || true)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || { cat live.err; fail "SIGTERM: exited with $status"; }
[[ -z $dw ]] || ! kill -0 "$dw" 2>/dev/null || fail "Dire Wolf $dw is still running after the program ended"
grep -v -e '^beacon ' -e '^audio level' live.out

recording=$(ls rec/QIB2_*.kss)
mkdir batch
cp "$recording" batch/recording.kss
"$decode" batch/recording.kss >/dev/null
cmp -s "${recording%.kss}.csv" batch/recording.csv || fail "the recording's CSV is not the batch command's CSV of it"
# Both passes, each beacon of the capture twice, with the reception times the recording holds.
if ! cmp -s <(tail -n +2 capture.csv; tail -n +2 capture.csv) <(tail -n +2 batch/recording.csv); then
  fail "the beacons are not the capture's beacons"
fi

mkdir none
status=0
"$decode" --audio plughw:97,0 --record-dir none >none.out 2>none.err || status=$?
[[ $status == 1 ]] || fail "a missing sound device: exited with $status"
grep -q 'no such sound device: plughw:97,0' none.err || { cat none.err; fail "a missing sound device is not named"; }
[[ -z $(ls none) ]] || fail "a missing sound device left $(ls none)"

[[ $failed == 0 ]] && echo "every beacon came through the sound server and Dire Wolf, before and after a restart"
exit $failed
