#!/usr/bin/env bash
# How fast the desk answers a page that polls it: hfamp-bench at real speed,
# after the start-up countdown, asked for GET /api/state COUNT times on one
# kept-alive connection (curl, one request after the other). Prints the
# median, the 99th percentile and the worst answer time, and how many new
# connections the requests needed (1: the connection was kept throughout).
#   benchmarks/desk_latency.sh BENCH_BINARY [COUNT]
# The goal: the 99th percentile below 2 ms.
set -euo pipefail
bench=${1:?usage: desk_latency.sh BENCH_BINARY [COUNT]}
count=${2:-2000}
root=$(mktemp -d)
trace=$root/trace.txt
"$bench" --root "$root/root" --http 0 >/dev/null 2>"$trace" &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

for _ in $(seq 1 600); do
  grep -q "Time Loading ...10\.\." "$trace" && break
  kill -0 "$pid" 2>/dev/null || { echo "hfamp-bench ended early:"; tail -n 20 "$trace"; exit 1; }
  sleep 0.1
done
url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$trace" | head -n 1)
[ -n "$url" ] || { echo "the desk announced no address"; exit 1; }
# The countdown lasts 11 s; then the first fan and band commands settle.
sleep 13

for _ in $(seq 1 "$count"); do
  printf 'url = "%sapi/state"\noutput = "/dev/null"\n' "$url"
done >"$root/requests.txt"
curl --silent --config "$root/requests.txt" --write-out '%{time_total} %{num_connects}\n' \
  >"$root/times.txt"
sort -n "$root/times.txt" | awk -v n="$count" '
  { t[NR] = $1 * 1000; connects += $2 }
  END {
    if (NR != n) { printf "only %d of %d requests answered\n", NR, n; exit 1 }
    printf "GET /api/state, %d on one kept-alive connection: median %.2f ms, p99 %.2f ms, worst %.2f ms; %d connections\n",
      n, t[int(n / 2)], t[int(n * 0.99)], t[n], connects
  }'
