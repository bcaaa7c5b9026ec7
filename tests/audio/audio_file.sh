#!/usr/bin/env bash
# qib2-decode --audio-file end to end through Dire Wolf: generated captures become 1200-baud AFSK
# and 9600-baud G3RUH audio in the files a receiver leaves (WAV and FLAC, 16 and 24 bits and float,
# 44.1 and 48 kHz, mono and either channel of stereo), and every beacon of the capture must come
# out of the modem asked for and of both at once, with the
# recording's CSV the batch command's CSV of the recording. Then the errors an operator meets, and
# the end of the program by SIGTERM and SIGKILL: no Dire Wolf may be left.
#
#   audio_file.sh QIB2_DECODE AFSK_AUDIO GEN_CAPTURE
#
# Exits with 77 (skipped) and says why where Dire Wolf or sox is not installed.
set -euo pipefail
[[ $# == 3 ]] || { echo "usage: $0 QIB2_DECODE AFSK_AUDIO GEN_CAPTURE" >&2; exit 2; }
decode=$1
afsk=$2
gen=$3
command -v direwolf >/dev/null || { echo "SKIPPED: direwolf is not installed (Debian package direwolf)"; exit 77; }
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed (Debian package sox)"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

seed=${QIB2_LIVE_SEED:-$RANDOM}
echo "seed $seed (QIB2_LIVE_SEED=$seed replays it)"
"$gen" --beacons 40 --seed "$seed" --cmd9-percent 0 -o capture.kss >/dev/null 2>&1
"$decode" capture.kss >/dev/null
"$afsk" --rate 44100 capture.kss >a44.raw
"$afsk" --rate 48000 capture.kss >a48.raw
raw44=(-t raw -r 44100 -e signed -b 16 -c 1 a44.raw)
raw48=(-t raw -r 48000 -e signed -b 16 -c 1 a48.raw)
sox "${raw44[@]}" wav44.wav
sox "${raw48[@]}" wav48.wav
sox "${raw48[@]}" -b 24 flac48.flac
sox "${raw44[@]}" -e floating-point -b 32 float44.wav
# Stereo with the signal on one side and the other side silent.
sox "${raw48[@]}" -c 2 stereo_left.wav remix 1 0
sox "${raw48[@]}" -c 2 stereo_right.wav remix 0 1
"$afsk" --g3ruh --rate 44100 capture.kss | sox -t raw -r 44100 -e signed -b 16 -c 1 - g3ruh44.wav
"$afsk" --g3ruh --rate 48000 capture.kss | sox -t raw -r 48000 -e signed -b 16 -c 1 - -b 24 g3ruh48.flac

# Decodes FILE with the options after it; every beacon of the capture must come through.
check_file() {
  local file=$1
  shift
  local dir="rec_${file%%.*}_${*//[^a-z0-9]/}"
  mkdir "$dir"
  local status=0
  "$decode" --audio-file "$file" --record-dir "$dir" "$@" >"$dir.out" 2>"$dir.err" || status=$?
  if [[ $status != 0 ]]; then
    fail "$file $*: exited with $status"
    cat "$dir.out" "$dir.err"
    return
  fi
  local recording
  recording=$(ls "$dir"/QIB2_*.kss)
  mkdir "$dir/batch"
  cp "$recording" "$dir/batch/recording.kss"
  "$decode" "$dir/batch/recording.kss" >/dev/null
  cmp -s "${recording%.kss}.csv" "$dir/batch/recording.csv" || fail "$file $*: the recording's CSV is not the batch command's CSV of it"
  if ! cmp -s <(tail -n +2 capture.csv) <(tail -n +2 "$dir/batch/recording.csv"); then
    fail "$file $*: the beacons are not the capture's beacons"
    diff <(tail -n +2 capture.csv | cut -c1-40) <(tail -n +2 "$dir/batch/recording.csv" | cut -c1-40) | head -5 || true
  fi
  echo "$file $*: $(grep -c . "${recording%.kss}.csv") CSV lines"
}

check_file wav44.wav
check_file wav48.wav
check_file flac48.flac --modem 1200
check_file float44.wav
check_file stereo_left.wav
check_file stereo_right.wav --audio-channel right
check_file wav48.wav --modem auto
check_file g3ruh44.wav --modem 9600
check_file g3ruh48.flac --modem 9600
check_file g3ruh48.flac --modem auto

# The recording dates each frame by its place in the audio from --audio-start: the first beacon
# ends a little over a second into the audio, within a tenth of a second of where it ends.
mkdir dated
"$decode" --audio-file wav44.wav --audio-start 2020-05-01T12:00:00Z --record-dir dated --keep-audio >dated.out 2>dated.err ||
  fail "--audio-start: exited with $?"
flac=$(ls dated/QIB2_*.flac 2>/dev/null || true)
[[ -n $flac ]] && [[ $(soxi -s "$flac") == $(soxi -s wav44.wav) ]] || fail "--keep-audio: no FLAC of the whole audio beside the recording"
grep -q '^audio kept in dated/QIB2_' dated.out || fail "--keep-audio: not told where the audio went"

# Errors: each with its message and exit status, and no recording left.
expect_error() {
  local want_status=$1 want_text=$2
  shift 2
  mkdir -p err
  local status=0
  PATH=${decode_path:-$PATH} "$decode" --record-dir err "$@" >err.out 2>err.err || status=$?
  [[ $status == "$want_status" ]] || fail "$*: exited with $status, not $want_status"
  grep -q -- "$want_text" err.err || { fail "$*: no \"$want_text\" in:"; cat err.err; }
  [[ -z $(ls err) ]] || fail "$*: left $(ls err)"
}
printf 'not audio at all\n' >text.wav
sox -n -r 4000 -b 16 -c 1 low.wav trim 0 1
sox -n -r 16000 -b 16 -c 1 low16k.wav trim 0 1
expect_error 1 "not an audio file" --audio-file text.wav
expect_error 1 "no such file" --audio-file missing.wav
expect_error 1 "not at 4000 Hz" --audio-file low.wav
expect_error 1 "9600 baud needs audio" --audio-file low16k.wav --modem 9600
expect_error 1 "no right channel" --audio-file wav44.wav --audio-channel right
expect_error 2 "--modem takes" --audio-file wav44.wav --modem 300
expect_error 2 "--audio-start takes" --audio-file wav44.wav --audio-start yesterday
expect_error 2 "goes with --audio" --modem 9600 capture.kss
mkdir nodw
decode_path=$PWD/nodw expect_error 1 "Debian package direwolf" --audio-file wav44.wav

# However the program ends, its Dire Wolf ends with it. Long silence keeps the reception going.
sox -n -r 48000 -b 16 -c 1 long.wav trim 0 1800
for signal in TERM KILL; do
  "$decode" --audio-file long.wav --record-dir err >"kill.out" 2>&1 &
  pid=$!
  pids+=($pid)
  dw=""
  for _ in $(seq 200); do
    dw=$(pgrep -P "$pid" -x direwolf || true)
    [[ -n $dw ]] && grep -q '^connected' kill.out && break
    sleep 0.05
  done
  [[ -n $dw ]] || { fail "SIG$signal: Dire Wolf did not start"; cat kill.out; continue; }
  kill -"$signal" "$pid"
  for _ in $(seq 200); do kill -0 "$dw" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$dw" 2>/dev/null; then fail "SIG$signal: Dire Wolf $dw is still running after the program ended"; fi
  status=0
  wait "$pid" || status=$?
  if [[ $signal == TERM ]]; then
    [[ $status == 0 ]] || fail "SIGTERM: exited with $status"
  fi
  rm -f err/*
done

[[ $failed == 0 ]] && echo "every beacon came through Dire Wolf from every audio file"
exit $failed
