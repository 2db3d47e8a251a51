#!/usr/bin/env bash
# Wake-ups of the configurator at rest: linked to the simulated key, nothing
# being received. Counts the context switches of all its threads over a
# window of seconds (each wake-up of a sleeping thread is one) and the CPU
# time it used. Run under Xvfb.
# Usage: bench/idle.sh CONFIGURATOR SIMULATOR [SECONDS]
set -euo pipefail
app=$1
sim=$2
seconds=${3:-10}
tmp=$(mktemp -d)
cleanup() {
  [[ -n ${app_pid:-} ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n ${sim_pid:-} ]] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A copy of the program beside its own settings file, pointed at the simulator.
cp "$app" "$tmp/configurator"
"$sim" --role device --link "$tmp/key" --ignore-stdin >/dev/null 2>"$tmp/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [[ -e $tmp/key ]] && break; sleep 0.05; done
printf '[Config]\r\nPort=%s\r\n' "$tmp/key" >"$tmp/Сonfig.ini"
export HOME=$tmp
"$tmp/configurator" >/dev/null 2>&1 &
app_pid=$!

# Linked once the simulator has answered the probe; then let it settle.
for _ in $(seq 100); do grep -q -- "-> VELTORA" "$tmp/sim.log" 2>/dev/null && break; sleep 0.1; done
sleep 3

switches() {
  local sum=0
  for f in /proc/"$app_pid"/task/*/status; do
    local v n
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || echo 0)
    n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || echo 0)
    sum=$((sum + ${v:-0} + ${n:-0}))
  done
  echo "$sum"
}
cpu() { awk '{print $14 + $15}' /proc/"$app_pid"/stat; }  # user + system, in clock ticks

s0=$(switches); c0=$(cpu)
sleep "$seconds"
s1=$(switches); c1=$(cpu)
hz=$(getconf CLK_TCK)
awk -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v t="$seconds" -v hz="$hz" 'BEGIN {
  printf "idle, linked to the key: %.1f wake-ups a second, CPU %.2f %% (over %d s)\n", s / t, 100 * c / hz / t, t }'
