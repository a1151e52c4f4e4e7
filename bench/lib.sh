# shellcheck shell=bash
# Shared set-up of the benchmark scripts that run veskComm.exe over HTTP; sourced, after the
# script has gone to the repository's top folder and set `build`.
#
# Gives: service_bin, work (a temporary folder removed at the end), pids (processes stopped at
# the end), free_port, wait_for URL, start_service PORT, and WRK_MS_AWK.

service_bin="${build:?}/service/veskComm.exe"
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

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {
    local url="$1"
    for _ in $(seq 100); do
        curl -sf -o /dev/null "$url" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "no answer from $url" >&2
    return 1
}

# veskComm.exe with the simulated scale, serving on loopback PORT from a station folder of its
# own, so that its logs stay there.
start_service() {
    local port="$1"
    mkdir -p "$work/station/bin"
    cp "$service_bin" "$work/station/veskComm.exe"
    printf '[Serial]\r\nPort=\r\n[Http]\r\nPort=%s\r\n' "$port" >"$work/station/bin/veskComm.ini"
    "$work/station/veskComm.exe" --config "$work/station/bin/veskComm.ini" &
    pids+=($!)
}

# awk's ms(text): one of wrk's times ("812.00us", "1.20ms", "2.00s") in milliseconds.
# shellcheck disable=SC2034 # used by the scripts that source this one
WRK_MS_AWK='
    function ms(text) {
        if (text ~ /us$/) return substr(text, 1, length(text) - 2) / 1000
        if (text ~ /ms$/) return substr(text, 1, length(text) - 2)
        if (text ~ /s$/)  return substr(text, 1, length(text) - 1) * 1000
        return text
    }'
