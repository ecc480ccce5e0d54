#!/usr/bin/env bash
# The desktop program against a bare WebKitGTK window loading the same stored page, in the same
# run: process start to first paint (target <= 1.15x), memory after load summed over each
# program's processes as PSS (target <= 10 MB more), and the bridge round trip of a no-op command
# (target median < 0.5 ms). Runs under scripts/headless (bench-all does that).
set -euo pipefail
build="$(cd "${1:?usage: bench/desktop-shell.sh BUILD}" && pwd)"
here="$(cd "$(dirname "$0")/.." && pwd)"
probe="$build/bin/bench-support/shell-paint-probe"
bare="$build/bin/bench-support/shell-bare-window"
program="$build/bin/velmora"
runs="${VELMORA_BENCH_RUNS:-7}"
for f in "$probe" "$bare" "$program"; do
  [ -x "$f" ] || { echo "desktop-shell: missing $f (build the velmora and bench targets)"; exit 1; }
done

declare -a p_paint p_pss b_paint b_pss
# Alternating the two keeps slow phases of a shared machine from favouring either side.
for ((i = 0; i < runs; i++)); do
  read -r a b <<<"$("$probe" 1500 "$program" | sed 's/first_paint_ms=//; s/pss_kb=//')"
  p_paint+=("$a"); p_pss+=("$b")
  read -r a b <<<"$("$probe" 1500 "$bare" | sed 's/first_paint_ms=//; s/pss_kb=//')"
  b_paint+=("$a"); b_pss+=("$b")
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
pp=$(median "${p_paint[@]}"); bp=$(median "${b_paint[@]}")
pm=$(median "${p_pss[@]}"); bm=$(median "${b_pss[@]}")
awk -v pp="$pp" -v bp="$bp" -v n="$runs" 'BEGIN {
  printf "start to first paint (median of %d): velmora %.0f ms, bare window %.0f ms, ratio %.2fx (target <= 1.15x)\n", n, pp, bp, pp / bp
  printf "FIGURE\tstart to first paint over a bare window\t%.2fx\t<= 1.15x\t%s\n", pp / bp, (pp / bp <= 1.15) ? "met" : "not met" }'
awk -v pm="$pm" -v bm="$bm" 'BEGIN {
  printf "memory after load (PSS, all processes): velmora %.1f MB, bare window %.1f MB, difference %+.1f MB (target <= +10 MB)\n", pm / 1024, bm / 1024, (pm - bm) / 1024
  printf "FIGURE\tmemory after load over a bare window (PSS)\t%+.1f MB\t<= +10 MB\t%s\n", (pm - bm) / 1024, ((pm - bm) / 1024 <= 10) ? "met" : "not met" }'

cd "$here/tests/e2e"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
VELMORA_BINARY="$program" node bridge-bench.mjs
