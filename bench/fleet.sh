#!/usr/bin/env bash
# A fleet's run through simulated modems answering at once: 20 keys, each
# with 10 changes to its list (5 numbers out, 5 in), with one modem and with
# two. Prints the time per key beside its floor (what the simulator's log
# shows the protocol costs: each answer's quiet gap, the pauses, the bytes;
# see floor.awk), the reads of each key's list and block, and the two-modem
# run against the one-modem run.
# Usage: bench/fleet.sh GSM_KEY SIMULATOR
set -euo pipefail
tool=$1
sim=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
pids=()
stop_sims() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; pids=(); }
trap 'stop_sims; rm -rf "$tmp"' EXIT

keys=20
printf 'Объект;Номер ключа;Пароль;Список номеров\r\n' >"$tmp/fleet.csv"
: >"$tmp/sim.txt"
for ((k = 0; k < keys; k++)); do
  sim_no=$(printf '8903100%04d' "$k")
  # The key holds 30 numbers; its file drops the first 5 and adds 5 new ones.
  { printf 'Номер;Квартира\r\n'; for ((i = 0; i < 30; i++)); do printf '8916%03d%04d;%d\r\n' "$k" "$i" $((i + 1)); done; } >"$tmp/held$k.csv"
  { printf 'Номер;Квартира\r\n'; for ((i = 5; i < 35; i++)); do printf '8916%03d%04d;%d\r\n' "$k" "$i" $((i + 1)); done; } >"$tmp/list$k.csv"
  printf '%s;9973;%d;held%d.csv;\n' "$sim_no" $((k + 1)) "$k" >>"$tmp/sim.txt"
  printf 'Дом %d;%s;9973;list%d.csv\r\n' "$k" "$sim_no" "$k" >>"$tmp/fleet.csv"
done

start_sim() {  # name
  "$sim" --role modem --fleet "$tmp/sim.txt" --link "$tmp/$1" --ignore-stdin --reply-delay 0 --gap 0 \
    --connect-delay 0 --slow-command 0 >/dev/null 2>"$tmp/$1.log" &
  pids+=($!)
  for _ in $(seq 200); do [[ -e $tmp/$1 ]] && break; sleep 0.02; done
}

run() {  # label, ports...
  local label=$1; shift
  stop_sims
  local args=()
  for port in "$@"; do start_sim "$port"; args+=(--port "$tmp/$port"); done
  local t0 t1; t0=$(date +%s%N)
  "$tool" "${args[@]}" fleet sync "$tmp/fleet.csv" --no-backup --report "$tmp/report.csv" >"$tmp/out" 2>"$tmp/err" ||
    { echo "$label: failed: $(tail -1 "$tmp/err")"; return 1; }
  t1=$(date +%s%N)
  local done_keys; done_keys=$(grep -c ': готово, удалено 5, добавлено 5' "$tmp/out" || true)
  local floor=0 lists=0 blocks=0
  for port in "$@"; do
    floor=$(awk -v a="$floor" -v b="$(awk -f "$here/floor.awk" "$tmp/$port.log" | cut -d' ' -f1)" 'BEGIN {print a + b}')
    lists=$((lists + $(grep -c ' <- READ' "$tmp/$port.log" || true)))
    blocks=$((blocks + $(grep -c ' <- CONFR' "$tmp/$port.log" || true)))
  done
  elapsed=$(awk -v d=$((t1 - t0)) 'BEGIN {printf "%.2f", d / 1e9}')
  awk -v l="$label" -v t="$elapsed" -v f="$floor" -v n="$keys" -v d="$done_keys" -v m="$#" -v r="$lists" -v b="$blocks" 'BEGIN {
    printf "%-36s %7.2f s   %5.2f s a key (floor %5.2f s a key, %.2f x)   %d of %d keys done   reads a key: list %.1f, block %.1f\n",
           l, t, t * m / n, f / n, (t * m / n) / (f / n), d, n, r / n, b / n }'
}

run "fleet sync, 20 keys, one modem" one
one=$elapsed
run "fleet sync, 20 keys, two modems" one two
two=$elapsed
awk -v a="$one" -v b="$two" 'BEGIN { printf "two modems: %.2f x the one-modem time\n", b / a }'
