#!/usr/bin/env bash
# Whole operations of the command-line tool against the simulated key
# answering at once, beside their floor; and the tool's start-up for --help.
# Usage: bench/cli.sh GSM_KEY SIMULATOR [RUNS]
#
# The floor of an operation is what the protocol itself costs: every answer
# of the key is framed by a quiet gap of at most 80 ms before it is analysed,
# each modem send command is followed by its 50 ms pause, and every byte
# takes its time on a 115200-baud line. A pseudo-terminal moves bytes at once,
# so an operation here can come in under the line's floor; the gap-only floor
# (no line time) is printed too.
set -euo pipefail
tool=$1
sim=$2
runs=${3:-5}
tmp=$(mktemp -d)
sim_pid=
stop_sim() { [[ -n $sim_pid ]] && { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }; sim_pid=; }
trap 'stop_sim; rm -rf "$tmp"' EXIT

start_sim() {  # simulator options...
  stop_sim
  rm -f "$tmp/key" "$tmp/sim.log"
  "$sim" --link "$tmp/key" --ignore-stdin --reply-delay 0 --gap 0 "$@" >/dev/null 2>"$tmp/sim.log" &
  sim_pid=$!
  for _ in $(seq 200); do [[ -e $tmp/key ]] && break; sleep 0.02; done
}

# Floor of what the simulator's log shows since line $1: answers, pauses, bytes.
floor() { tail -n +"$1" "$tmp/sim.log" | awk -f "$(dirname "$0")/floor.awk"; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {  # label, setup function, tool arguments...
  local label=$1 setup=$2; shift 2
  local times=() floors=() gaps=() answers=0
  for ((i = 0; i < runs; i++)); do
    $setup
    local from; from=$(($(wc -l <"$tmp/sim.log") + 1))
    local t0 t1; t0=$(date +%s%N)
    "$tool" --port "$tmp/key" "$@" >/dev/null 2>"$tmp/err" || { echo "$label: failed: $(tail -1 "$tmp/err")"; return; }
    t1=$(date +%s%N)
    read -r f g answers _ < <(floor "$from")
    times+=("$(awk -v d=$((t1 - t0)) 'BEGIN {printf "%.3f", d / 1e9}')")
    floors+=("$f"); gaps+=("$g")
  done
  local t f g
  t=$(printf '%s\n' "${times[@]}" | median)
  f=$(printf '%s\n' "${floors[@]}" | median)
  g=$(printf '%s\n' "${gaps[@]}" | median)
  awk -v l="$label" -v t="$t" -v f="$f" -v g="$g" -v a="$answers" -v r="$runs" 'BEGIN {
    printf "%-44s %6.2f s   floor %5.2f s (%.2f x)   gap-only floor %5.2f s (%.2f x)   %d answers, median of %d\n",
           l, t, f, t / f, g, t / g, a, r }'
}

key200() { start_sim --role device --fill 200; }
key_empty() { start_sim --role device; }
key_differs() { start_sim --role device --fill 200; "$tool" --port "$tmp/key" numbers read -o "$tmp/all.csv" >/dev/null 2>&1
                # the file: the key's list with 10 numbers replaced
                awk -F';' 'NR == 1 || NR > 11 { print; next } { printf "870000000%02d;%d\r\n", NR, NR }' "$tmp/all.csv" >"$tmp/differs.csv"; }
# The modem answers at once as well: its slow commands (AT+CIPSHUT,
# AT+CGATT=0) and the key's call after the SMS take no time of their own.
modem_sim() { start_sim --role modem --slow-command 0 --connect-delay 0 "$@"; }
modem200() { modem_sim --fill 200; }

key200; "$tool" --port "$tmp/key" numbers read -o "$tmp/all.csv" >/dev/null 2>&1
measure "numbers read, 200 numbers (cable)" key200 numbers read -o "$tmp/out.csv"
measure "backup, 200 numbers + configuration (cable)" key200 backup -o "$tmp/b.json"
measure "numbers sync, 200 into an empty key (cable)" key_empty numbers sync "$tmp/all.csv"
measure "numbers sync, 10 of 200 differ (cable)" key_differs numbers sync "$tmp/differs.csv" --delete
modem=(--modem --device-number 89161234567)
measure "numbers read, 200 numbers (modem)" modem200 "${modem[@]}" numbers read -o "$tmp/out.csv"
measure "numbers sync, 200 into an empty key (modem)" modem_sim "${modem[@]}" numbers sync "$tmp/all.csv"
stop_sim

times=()
for ((i = 0; i < 20; i++)); do
  t0=$(date +%s%N); "$tool" --help >/dev/null; t1=$(date +%s%N)
  times+=($(((t1 - t0) / 1000)))
done
printf 'gsm-key --help: %d µs (median of 20)\n' "$(printf '%s\n' "${times[@]}" | median)"
