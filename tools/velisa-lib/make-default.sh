#!/bin/sh
# The default library, all of it synthesized here: make-default.sh TOOL OUT
# sox writes single cycles and drum hits as WAVs, the tool the banks.
# sox runs repeatable (-R): its dither and noise are seeded, so every build
# makes the same library byte for byte.
set -eu
tool=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
# One cycle of 440 Hz at 44000 Hz is exactly 100 samples, so the loop is seamless.
for w in sine sawtooth square; do
  sox -R -q -r 44000 -n -c 1 -b 16 "$tmp/$w.wav" synth 100s $w 440 gain -3
done
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/kick.wav" synth 0.25 sine 150-40 fade q 0 0.25 0.2 gain -3
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/snare.wav" synth 0.2 noise fade q 0 0.2 0.18 gain -6
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/hat.wav" synth 0.08 noise gain -6 highpass 6000 fade q 0 0.08 0.07
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/openhat.wav" synth 0.45 noise gain -8 highpass 6000 fade q 0 0.45 0.4
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/tom.wav" synth 0.4 sine 220-110 fade q 0 0.4 0.35 gain -3
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/crash.wav" synth 1.5 noise gain -10 highpass 3000 fade q 0 1.5 1.45
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/rim.wav" synth 0.04 square 1700 fade q 0 0.04 0.035 gain -9
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/bell.wav" synth 0.3 square 560 fade q 0 0.3 0.28 gain -12
sox -R -q -r 44100 -n -c 1 -b 16 "$tmp/clap.wav" synth 0.15 noise gain -6 bandpass 1200 400 fade q 0 0.15 0.13
"$tool" smp "$out/000 Cycles.smp" --loop 1 "$tmp/sine.wav" --loop 1 "$tmp/sawtooth.wav" --loop 1 "$tmp/square.wav"
set --
for d in kick snare hat openhat tom crash rim bell clap; do set -- "$@" --loop 0 "$tmp/$d.wav"; done
"$tool" smp "$out/001 Drums.smp" "$@"
"$tool" wvt "$out/000 Basic.wvt" --kind 0 "Sine:1:0,0,69,127" "Saw:1:0,1,69,127" "Square:1:0,2,69,127"
"$tool" wvt "$out/001 Kit.wvt" --kind 1 "Kick:0:1,0,60,127" "Snare:0:1,1,60,127" "Hat:0:1,2,60,127" \
  "Open Hat:0:1,3,60,127" "Tom:0:1,4,60,127" "Crash:0:1,5,60,127" "Rim:0:1,6,60,127" "Bell:0:1,7,60,127" \
  "Clap:0:1,8,60,127"
# Categories: 000 holds 128 melody patches so every program change finds one,
# 001 a drum kit, 050 the start-up preset with an oscillator wave.
set --
for i in $(seq 0 127); do
  set -- "$@" "Cycle $((i + 1));Osc.1.Wave=$((i % 3 + 1))/16384"
done
"$tool" pth "$out/000 Melody.pth" "$@"
# The kit: every key of the General MIDI percussion map (35 to 81) plays one
# of the kit's waves (1 kick, 2 snare, 3 hat, 4 open hat, 5 tom, 6 crash,
# 7 rim, 8 bell, 9 clap) at a semitone offset; the three hats cut each other off.
kit="Kit;drum"
for m in 35:1:-2 36:1:0 37:7:0 38:2:0 39:9:0 40:2:2 41:5:-10 42:3:0:1 43:5:-7 44:3:-2:1 45:5:-4 \
  46:4:0:1 47:5:-2 48:5:0 49:6:0 50:5:3 51:4:-5 52:6:-3 53:8:7 54:3:5 55:6:4 56:8:0 57:6:2 58:4:-7 \
  59:4:-4 60:5:12 61:5:9 62:5:7 63:5:6 64:5:3 65:5:10 66:5:5 67:8:5 68:8:2 69:3:3 70:3:7 71:7:12 \
  72:7:10 73:3:-3 74:4:-3 75:7:5 76:7:3 77:7:0 78:5:14 79:5:12 80:8:19 81:8:19; do
  IFS=: read -r key wave semi group <<EOF
$m
EOF
  kit="$kit;Osc.Wave@$key=$((128 + wave))/16384;Osc.Semitone@$key=$((semi + 48))/96"
  [ -z "$group" ] || kit="$kit;MuteGroup@$key=1/2"
done
"$tool" pth "$out/001 Drums.pth" "$kit"
"$tool" pth "$out/050 Start.pth" "Init Sine;Osc.1.Wave=1/16384"
