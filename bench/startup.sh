#!/usr/bin/env bash
# Start-up of the configurator beside a bare Qt window with the same kinds of
# controls (bench/bare_window.cpp): launch to the main window mapped, launch
# to its first paint, and peak memory of the first second; the median of RUNS
# starts of each, taken in turns, and the ratio of the medians. Prints figures;
# nothing passes or fails.
#
# Usage: bench/startup.sh BUILD_DIR [RUNS]
#   BUILD_DIR: a tree configured with -DGSMKEY_BUILD_BENCHMARKS=ON (an optimised
#   one: Release or RelWithDebInfo), with gsm-key-configurator, bench/bare_window
#   and bench/startup_probe built.
# Runs itself under a display server of its own, Xvfb (Debian package xvfb;
# the probe is built against libx11-dev): the probe needs windows placed
# straight on the root, with no window manager or compositor.
set -euo pipefail
dir=$(cd "${1:?usage: bench/startup.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-15}
probe=$dir/bench/startup_probe
bare=$dir/bench/bare_window
for f in "$dir/gsm-key-configurator" "$bare" "$probe"; do
  [[ -x $f ]] || { echo "missing $f: build it with -DGSMKEY_BUILD_BENCHMARKS=ON" >&2; exit 2; }
done
if [[ -z ${GSMKEY_STARTUP_XVFB:-} ]]; then
  GSMKEY_STARTUP_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$dir" "$runs"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp
# The configurator as installed by hand: a copy beside its own settings file
# (start-up reads it), naming an adapter that is not plugged in.
cp "$dir/gsm-key-configurator" "$tmp/configurator"
printf '[Config]\r\nPort=ttyUSB0\r\n' >"$tmp/Сonfig.ini"

programs=(configurator bare)
commands=("$tmp/configurator" "$bare")
# Another program to time beside them (a peer serial tool), when one is named.
peer=${GSMKEY_STARTUP_PEER:-}
if [[ -n $peer ]]; then
  programs+=(peer)
  commands+=("$peer")
fi

# One start of each first, not counted: the font and library caches warm up.
for c in "${commands[@]}"; do "$probe" "$c" >/dev/null; done
for ((i = 0; i < runs; i++)); do
  for k in "${!programs[@]}"; do
    "$probe" "${commands[$k]}" >>"$tmp/${programs[$k]}.txt"
  done
done

median() {  # column of a file
  awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
printf '%-22s %9s %9s %11s   (median of %d starts)\n' "" "mapped" "painted" "peak memory" "$runs"
for k in "${!programs[@]}"; do
  name=${programs[$k]}
  label=$name
  [[ $name == configurator ]] && label=gsm-key-configurator
  [[ $name == bare ]] && label="bare Qt window"
  [[ $name == peer ]] && label="$(basename "$peer") (peer)"
  printf '%-22s %6s ms %6s ms %7s KiB\n' "$label" "$(median "$tmp/$name.txt" 1)" \
    "$(median "$tmp/$name.txt" 2)" "$(median "$tmp/$name.txt" 3)"
done
awk -v a="$(median "$tmp/configurator.txt" 2)" -v b="$(median "$tmp/bare.txt" 2)" \
  'BEGIN {printf "first paint, configurator / bare window: %.2f x\n", a / b}'
awk -v a="$(median "$tmp/configurator.txt" 1)" -v b="$(median "$tmp/bare.txt" 1)" \
  'BEGIN {printf "mapped, configurator / bare window:      %.2f x\n", a / b}'
echo "each start's figures (mapped ms, painted ms, peak KiB):"
for name in "${programs[@]}"; do
  printf '  %-13s %s\n' "$name" "$(awk '{printf "%s/%s ", $1, $2}' "$tmp/$name.txt")"
done
