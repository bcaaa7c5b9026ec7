#!/usr/bin/env bash
# End to end through a real software TNC: a generated capture is turned into 1200-baud AFSK audio,
# Dire Wolf demodulates it and hands the frames to its KISS TCP port, and qib2-decode --live
# records and decodes them. Every beacon of the capture must come through with the CSV line the
# batch command writes for the capture, and the recording's CSV must be the batch command's CSV
# of the recording. Dire Wolf listens on every address of its machine, so it runs in a network
# namespace of its own that holds nothing but a loopback device; no packet leaves it.
#
#   end_to_end.sh QIB2_DECODE AFSK_AUDIO GEN_CAPTURE
#
# Exits with 77 (skipped) and says why where Dire Wolf or a network namespace is not available.
set -euo pipefail

skip() {
  echo "SKIPPED: $*"
  exit 77
}

if [[ ${1:-} != --inside ]]; then
  [[ $# == 3 ]] || { echo "usage: $0 QIB2_DECODE AFSK_AUDIO GEN_CAPTURE" >&2; exit 2; }
  command -v direwolf >/dev/null || skip "direwolf is not installed (Debian package direwolf)"
  command -v ip >/dev/null || skip "ip is not installed (Debian package iproute2)"
  if unshare --net true 2>/dev/null; then
    exec unshare --net "$0" --inside "$@"
  elif unshare --net --map-root-user true 2>/dev/null; then
    exec unshare --net --map-root-user "$0" --inside "$@"
  fi
  skip "no network namespace of its own may be made here (unshare --net)"
fi
shift
decode=$1
afsk=$2
gen=$3

ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}

seed=${QIB2_LIVE_SEED:-$RANDOM}
echo "seed $seed (QIB2_LIVE_SEED=$seed replays it)"
# Dire Wolf sends every frame on KISS port 0: no command-9 frames, and none of the generator's
# deliberately broken ones, which no radio would pass on.
"$gen" --beacons 60 --seed "$seed" --cmd9-percent 0 -o capture.kss >/dev/null 2>&1
"$afsk" capture.kss >audio.raw
mkdir rec batch

cat >direwolf.conf <<CONF
ADEVICE stdin null
ACHANNELS 1
CHANNEL 0
MODEM 1200
AGWPORT 0
KISSPORT 8001
CONF
mkfifo audio.fifo
direwolf -c direwolf.conf -t 0 -r 44100 - <audio.fifo >direwolf.log 2>&1 &
pids+=($!)
exec 3>audio.fifo
wait_for grep -q 'Ready to accept KISS TCP client' direwolf.log || { cat direwolf.log; echo "FAILED: Dire Wolf did not start"; exit 1; }

# The audio goes only to a TNC with its client attached: a frame decoded before that is lost.
"$decode" --live 127.0.0.1:8001 --once --record-dir rec >live.out 2>live.err 3>&- &
decode_pid=$!
pids+=($decode_pid)
wait_for grep -q 'Attached to KISS TCP client' direwolf.log || { cat live.out live.err; echo "FAILED: no connection"; exit 1; }
cat audio.raw >&3
# Dire Wolf ends at the end of its input, before frames still queued reach the client: the audio
# stays open until they have.
sleep 2
exec 3>&-
wait_for bash -c "! kill -0 $decode_pid 2>/dev/null" || { echo "FAILED: the reception did not end"; exit 1; }
status=0
wait "$decode_pid" || status=$?
cat live.out | grep -v '^beacon ' || true
[[ $status == 0 ]] || { cat live.err; echo "FAILED: qib2-decode --live exited with $status"; exit 1; }

recording=$(ls rec/QIB2_*.kss)
cp capture.kss batch/capture.kss
cp "$recording" batch/recording.kss
"$decode" batch/capture.kss batch/recording.kss
failed=0
if ! cmp -s "${recording%.kss}.csv" batch/recording.csv; then
  echo "FAILED: the recording's CSV is not the batch command's CSV of the recording"
  failed=1
fi
if ! cmp -s <(tail -n +2 batch/capture.csv) <(tail -n +2 batch/recording.csv); then
  echo "FAILED: the beacons that came through Dire Wolf are not the capture's beacons"
  diff <(tail -n +2 batch/capture.csv | cut -c1-40) <(tail -n +2 batch/recording.csv | cut -c1-40) | head || true
  failed=1
fi
[[ $failed == 0 ]] && echo "every beacon came through Dire Wolf as the capture holds it"
exit $failed
