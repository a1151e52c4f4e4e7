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
service_bin="$build/service/veskComm.exe"
[ -x "$service_bin" ] || { echo "build the vesk_comm_service target in $build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/station/bin"
cp "$service_bin" "$work/station/veskComm.exe"
printf '[Serial]\r\nPort=\r\n[Http]\r\nPort=%s\r\n' "$port" >"$work/station/bin/veskComm.ini"
"$work/station/veskComm.exe" --config "$work/station/bin/veskComm.ini" &
pids+=($!)
for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" 2>/dev/null && break
    sleep 0.1
done

# "requests/s p50_ms p90_ms p99_ms max_ms" of one wrk run on one connection.
timed() {
    wrk -t1 -c1 -d"${duration}s" --latency "http://127.0.0.1:$port$1" | awk '
        function ms(text) {
            if (text ~ /us$/) return substr(text, 1, length(text) - 2) / 1000
            if (text ~ /ms$/) return substr(text, 1, length(text) - 2)
            if (text ~ /s$/)  return substr(text, 1, length(text) - 1) * 1000
            return text
        }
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
