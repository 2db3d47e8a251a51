#!/usr/bin/env bash
# Start-up time (launch to the main window mapped) and peak memory of the
# configurator, side by side with a peer Qt serial tool (cutecom), under Xvfb.
# Usage: bench/startup.sh CONFIGURATOR [RUNS]
set -euo pipefail
ours=$1
runs=${2:-5}
command -v xdotool >/dev/null && command -v cutecom >/dev/null && [ -x /usr/bin/time ] || {
  echo "needs xdotool, cutecom and /usr/bin/time" >&2; exit 2; }

measure() {  # name, window-name regex, command...
  local name=$1 title=$2; shift 2
  local times=() mems=()
  for ((i = 0; i < runs; i++)); do
    local out; out=$(mktemp)
    local t0; t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$out" "$@" >/dev/null 2>&1 &
    local pid=$!
    # Poll every 10 ms (xdotool's own --sync waits half a second between looks).
    local n=0
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
      sleep 0.01; n=$((n + 1)); [ $n -lt 2000 ] || break
    done
    local t1; t1=$(date +%s%N)
    sleep 1  # let it settle: peak memory includes the first second of running
    pkill -TERM -P "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    times+=($(((t1 - t0) / 1000000)))
    mems+=("$(grep -E '^[0-9]+$' "$out" | tail -1)")
    rm -f "$out"
  done
  local st; st=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  local sm; sm=$(printf '%s\n' "${mems[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-22s start-up %5d ms (median of %d)   peak memory %7d KiB\n' "$name" "$st" "$runs" "$sm"
}

export HOME=${HOME:-/tmp}
measure "gsm-key-configurator" "KM-RT-5" "$ours"
measure "cutecom (reference)" "CuteCom" cutecom
