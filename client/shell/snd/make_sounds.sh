#!/usr/bin/env bash
# Makes the default sound set, Orva_Snd<code>.ogg, with sox (Debian: sox,
# libsox-fmt-base). The files are committed beside this script; run it
# again after changing a sound.
#   0  a quake of unknown or unusual intensity: one neutral chime
#   1  intensity 1-2: a soft two-note chime, falling
#   2  intensity 3-4: three notes rising, a little brighter
#   3  intensity 5-: 5+: a two-tone alert, three times
#   4  intensity 6- and above: rising sweeps, fast, four times
#   t  tsunami forecast: a low swell under long-short alarm tones
#   9  felt reports from other users: three quick rising pings
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rate=22050

calc() { awk "BEGIN { print $1 }"; }

# note FILE SECONDS FREQ [WAVE]: one tone with a soft attack and a long decay.
note() {
  local wave="${4:-sine}"
  sox -q -n -r "$rate" -c 1 "$1" synth "$2" "$wave" "$3" fade h 0.012 fade l 0 "$2" "$(calc "$2 * 0.9")"
}

# bell FILE SECONDS FREQ: a chime, the tone and its octave mixed.
bell() {
  note "$work/b1.wav" "$2" "$3"
  note "$work/b2.wav" "$2" "$(calc "$3 * 2")"
  note "$work/b3.wav" "$2" "$(calc "$3 * 3.01")"
  sox -q -m -v 0.6 "$work/b1.wav" -v 0.25 "$work/b2.wav" -v 0.1 "$work/b3.wav" "$1"
}

silence() { sox -q -n -r "$rate" -c 1 "$1" trim 0 "$2"; }

# finish OUT INPUTS...: joins the parts, levels them and writes Ogg Vorbis.
finish() {
  local out="$1"
  shift
  sox -q "$@" "$work/joined.wav" "${EXTRA[@]}"
  sox -q "$work/joined.wav" -C 4 "$here/$out" gain -n -3
}

# 1: calm, two falling notes (E5, C5) with some room.
bell "$work/e5.wav" 0.9 659.25
bell "$work/c5.wav" 1.4 523.25
EXTRA=(reverb 35)
finish Orva_Snd1.ogg "$work/e5.wav" "$work/c5.wav"

# 0: one neutral chime (A5).
bell "$work/a5.wav" 1.3 880
EXTRA=(reverb 35)
finish Orva_Snd0.ogg "$work/a5.wav"

# 2: three rising notes (C5, E5, G5), quicker.
bell "$work/n1.wav" 0.35 523.25
bell "$work/n2.wav" 0.35 659.25
bell "$work/n3.wav" 1.1 783.99
EXTRA=(reverb 25)
finish Orva_Snd2.ogg "$work/n1.wav" "$work/n2.wav" "$work/n3.wav"

# 3: a two-tone alert (B5 / F#5 on a triangle wave), three times.
sox -q -n -r "$rate" -c 1 "$work/hi.wav" synth 0.22 triangle 987.77 fade h 0.01 0.22 0.04
sox -q -n -r "$rate" -c 1 "$work/lo.wav" synth 0.22 triangle 739.99 fade h 0.01 0.22 0.04
silence "$work/gap.wav" 0.12
EXTRA=()
finish Orva_Snd3.ogg "$work/hi.wav" "$work/lo.wav" "$work/gap.wav" "$work/hi.wav" "$work/lo.wav" \
  "$work/gap.wav" "$work/hi.wav" "$work/lo.wav"

# 4: fast rising sweeps on a square wave, four times, then a held tone.
sox -q -n -r "$rate" -c 1 "$work/sweep.wav" synth 0.3 square 600-1400 fade h 0.01 0.3 0.03 vol 0.5
silence "$work/gap.wav" 0.06
sox -q -n -r "$rate" -c 1 "$work/hold.wav" synth 0.6 square 1400 fade h 0 0.6 0.2 vol 0.5
EXTRA=()
finish Orva_Snd4.ogg "$work/sweep.wav" "$work/gap.wav" "$work/sweep.wav" "$work/gap.wav" "$work/sweep.wav" \
  "$work/gap.wav" "$work/sweep.wav" "$work/gap.wav" "$work/hold.wav"

# t: long-short alarm tones (A5, E5) over a low swell, twice.
sox -q -n -r "$rate" -c 1 "$work/long.wav" synth 0.55 triangle 880 fade h 0.02 0.55 0.08
sox -q -n -r "$rate" -c 1 "$work/short.wav" synth 0.2 triangle 659.25 fade h 0.01 0.2 0.05
silence "$work/gap.wav" 0.15
sox -q "$work/long.wav" "$work/short.wav" "$work/gap.wav" "$work/long.wav" "$work/short.wav" "$work/gap.wav" \
  "$work/tones.wav"
len="$(soxi -D "$work/tones.wav")"
sox -q -n -r "$rate" -c 1 "$work/swell.wav" synth "$len" sine 110 synth "$len" sine amod 0.8 60 \
  fade q 0.4 "$len" 0.5 vol 0.5
EXTRA=()
sox -q -m "$work/tones.wav" "$work/swell.wav" "$work/mixed.wav"
finish Orva_Sndt.ogg "$work/mixed.wav"

# 9: three quick rising pings (G5, C6, E6).
bell "$work/p1.wav" 0.16 783.99
bell "$work/p2.wav" 0.16 1046.5
bell "$work/p3.wav" 0.6 1318.51
EXTRA=(reverb 15)
finish Orva_Snd9.ogg "$work/p1.wav" "$work/p2.wav" "$work/p3.wav"
