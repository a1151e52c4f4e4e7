#!/usr/bin/env bash
# Requests per second and latency of veskComm.exe's /getdata beside nginx serving a static
# 80-byte JSON file, measured by wrk in the same run at 1, 8 and 64 kept-alive connections.
#
# usage: bench/http_vs_nginx.sh [BUILD_DIR]   (default build/release; needs veskComm.exe built)
# env:   DURATION (seconds per run, default 5), NGINX_WORKERS (default 1: one worker process,
#        as veskComm.exe is one process; "auto" gives one per core)
# Both servers run privately in a temporary folder on loopback ports of their own: veskComm.exe
# with the simulated scale and a station folder of its own, nginx with its own prefix and
# configuration, stopped at the end (no system nginx is started or touched).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
duration="${DURATION:-5}"
workers="${NGINX_WORKERS:-1}"
# shellcheck source=bench/lib.sh
source bench/lib.sh
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "nginx is not installed (scripts/install-deps.sh)" >&2; exit 1; }

service_port="$(free_port)"
start_service "$service_port"

# nginx with a private prefix: its configuration, pid file, logs and temporary folders.
nginx_port="$(free_port)"
mkdir -p "$work/nginx/logs" "$work/nginx/html"
# Started as root, nginx serves from worker processes of an unprivileged user.
chmod 755 "$work" "$work/nginx" "$work/nginx/html"
printf '%s\n' '{"code":0,"comm":{"value":12340.50,"stable":true,"time":"2024-09-14 08:05:03"}}' \
    >"$work/nginx/html/getdata"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/nginx/html;
        default_type application/json;
    }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_for "http://127.0.0.1:$service_port/getdata"
wait_for "http://127.0.0.1:$nginx_port/getdata"
[ "$(stat -c %s "$work/nginx/html/getdata")" -eq 80 ]

# "requests/s p50_ms p99_ms" of one wrk run.
measure() {
    local url="$1" connections="$2" threads=2
    [ "$connections" -ge 2 ] || threads=1
    wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$url" | awk "$WRK_MS_AWK"'
        /^ *50%/ { p50 = ms($2) }
        /^ *99%/ { p99 = ms($2) }
        /^Requests\/sec:/ { rps = $2 }
        /Non-2xx or 3xx responses|Socket errors/ { print "wrk: " $0 > "/dev/stderr" }
        END { printf "%.0f %.3f %.3f\n", rps, p50, p99 }'
}

echo "wrk ${duration}s per run; nginx $("$nginx_bin" -v 2>&1 | sed 's/.*\///') with worker_processes $workers"
printf '%-11s %12s %9s %9s %12s %9s %9s %7s\n' connections "veskComm r/s" "p50 ms" "p99 ms" \
    "nginx r/s" "p50 ms" "p99 ms" ratio
# A short warm-up of each, then the servers take turns at each concurrency.
DURATION_SAVED="$duration"
duration=1
measure "http://127.0.0.1:$service_port/getdata" 8 >/dev/null
measure "http://127.0.0.1:$nginx_port/getdata" 8 >/dev/null
duration="$DURATION_SAVED"
for connections in 1 8 64; do
    read -r s_rps s_p50 s_p99 < <(measure "http://127.0.0.1:$service_port/getdata" "$connections")
    read -r n_rps n_p50 n_p99 < <(measure "http://127.0.0.1:$nginx_port/getdata" "$connections")
    ratio="$(awk -v s="$s_rps" -v n="$n_rps" 'BEGIN { printf "%.2f", (n > 0 ? s / n : 0) }')"
    printf '%-11s %12s %9s %9s %12s %9s %9s %7s\n' "$connections" "$s_rps" "$s_p50" "$s_p99" \
        "$n_rps" "$n_p50" "$n_p99" "$ratio"
done
