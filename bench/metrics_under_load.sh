#!/usr/bin/env bash
# Latency of veskComm.exe's /metrics (and /status) while wrk keeps /getdata busy: what a
# Prometheus scrape costs a station whose supervisor, and perhaps other programs, read the weight.
# The goal is a /metrics p99 under 5 ms.
#
# usage: bench/metrics_under_load.sh [BUILD_DIR]   (default build/release; needs veskComm.exe built)
# env:   DURATION (seconds per run, default 10), LOAD_CONNECTIONS (kept-alive /getdata
#        connections, default 64)
# veskComm.exe runs privately with the simulated scale in a temporary station folder, on a
# loopback port of its own, and is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
duration="${DURATION:-10}"
load_connections="${LOAD_CONNECTIONS:-64}"
# shellcheck source=bench/lib.sh
source bench/lib.sh

port="$(free_port)"
start_service "$port"
wait_for "http://127.0.0.1:$port/metrics"

# "requests/s p50_ms p90_ms p99_ms max_ms" of one wrk run on one connection.
timed() {
    wrk -t1 -c1 -d"${duration}s" --latency "http://127.0.0.1:$port$1" | awk "$WRK_MS_AWK"'
        /^ *Latency / && $2 != "Distribution" { max = ms($4) }
        /^ *50%/ { p50 = ms($2) }
        /^ *90%/ { p90 = ms($2) }
        /^ *99%/ { p99 = ms($2) }
        /^Requests\/sec:/ { rps = $2 }
        /Non-2xx or 3xx responses|Socket errors/ { print "wrk: " $0 > "/dev/stderr" }
        END { printf "%.0f %.3f %.3f %.3f %.3f\n", rps, p50, p90, p99, max }'
}

# The load: as many /getdata requests as the connections can make, for longer than each timed run.
load() {
    wrk -t1 -c"$load_connections" -d"$((duration + 2))s" "http://127.0.0.1:$port/getdata" \
        >"$work/load.txt"
}

echo "wrk ${duration}s per run; load: $load_connections kept-alive /getdata connections"
printf '%-9s %-8s %9s %9s %9s %9s %9s\n' path load "r/s" "p50 ms" "p90 ms" "p99 ms" "max ms"
# /getdata itself is the reference: what it shows beside /metrics is the machine's scheduling,
# not the pages' rendering.
for path in /getdata /metrics /status; do
    read -r rps p50 p90 p99 max < <(timed "$path")
    printf '%-9s %-8s %9s %9s %9s %9s %9s\n' "$path" none "$rps" "$p50" "$p90" "$p99" "$max"
    load &
    loader=$!
    sleep 1
    read -r rps p50 p90 p99 max < <(timed "$path")
    wait "$loader"
    printf '%-9s %-8s %9s %9s %9s %9s %9s\n' "$path" /getdata "$rps" "$p50" "$p90" "$p99" "$max"
    echo "          (load: $(awk '/^Requests\/sec:/ { print $2 }' "$work/load.txt") /getdata r/s)"
    [ "$path" = /metrics ] && metrics_p99="$p99"
done
verdict="$(awk -v p="$metrics_p99" 'BEGIN { print (p < 5 ? "met" : "NOT met") }')"
echo "/metrics p99 under load: ${metrics_p99} ms; goal under 5 ms: $verdict"
