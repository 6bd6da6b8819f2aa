#!/bin/sh
# The default library, all of it synthesized here: make-default.sh TOOL OUT
# sox writes single cycles and drum hits as WAVs, the tool the banks.
set -eu
tool=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
# One cycle of 440 Hz at 44000 Hz is exactly 100 samples, so the loop is seamless.
for w in sine sawtooth square; do
  sox -q -r 44000 -n -c 1 -b 16 "$tmp/$w.wav" synth 100s $w 440 gain -3
done
sox -q -r 44100 -n -c 1 -b 16 "$tmp/kick.wav" synth 0.25 sine 150-40 fade q 0 0.25 0.2 gain -3
sox -q -r 44100 -n -c 1 -b 16 "$tmp/snare.wav" synth 0.2 noise fade q 0 0.2 0.18 gain -6
sox -q -r 44100 -n -c 1 -b 16 "$tmp/hat.wav" synth 0.08 noise gain -6 highpass 6000 fade q 0 0.08 0.07
"$tool" smp "$out/000 Cycles.smp" --loop 1 "$tmp/sine.wav" --loop 1 "$tmp/sawtooth.wav" --loop 1 "$tmp/square.wav"
"$tool" smp "$out/001 Drums.smp" --loop 0 "$tmp/kick.wav" --loop 0 "$tmp/snare.wav" --loop 0 "$tmp/hat.wav"
"$tool" wvt "$out/000 Basic.wvt" --kind 0 "Sine:1:0,0,69,127" "Saw:1:0,1,69,127" "Square:1:0,2,69,127"
"$tool" wvt "$out/001 Kit.wvt" --kind 1 "Kick:0:1,0,60,127" "Snare:0:1,1,60,127" "Hat:0:1,2,60,127"
# Categories: 000 holds 128 melody patches so every program change finds one,
# 001 a drum kit, 050 the start-up preset with an oscillator wave.
set --
for i in $(seq 0 127); do
  set -- "$@" "Cycle $((i + 1));Osc.1.Wave=$((i % 3 + 1))/16384"
done
"$tool" pth "$out/000 Melody.pth" "$@"
"$tool" pth "$out/001 Drums.pth" "Kit;drum"
"$tool" pth "$out/050 Start.pth" "Init Sine;Osc.1.Wave=1/16384"
