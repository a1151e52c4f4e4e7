#!/usr/bin/env bash
# A station's monitoring with the real programs: veskComm.exe on the simulated scale, the
# supervisor writing its textfile, node_exporter reading it, a station Prometheus in agent
# mode configured from monitoring/station-agent.yml, and a central Prometheus receiving its
# pushes with the shipped alert rules. The weight and the supervisor's figures must come out
# of the centre's query API under the station's name, and promtool must accept what
# veskComm.exe and the supervisor expose.
#
# The programs run in network, process and mount namespaces of their own where the system
# allows it, so the fixed port 44444 and the programs' fixed names meet nothing else running
# on the machine; elsewhere the test needs both free.
#
# usage: prometheus_integration.sh SUPERVISOR VESKCOMM_EXE
set -euo pipefail
supervisor_program="$(realpath "${1:?the built veskCommStartup}")"
service_program="$(realpath "${2:?the built veskComm.exe}")"
here="$(cd "$(dirname "$0")" && pwd)"
monitoring="$(cd "$here/../../monitoring" && pwd)"
station_name="一号磅"

for tool in prometheus promtool prometheus-node-exporter curl python3; do
    if ! command -v "$tool" >/dev/null; then
        [ -n "${CI:-}" ] && { echo "FAIL: $tool is not installed"; exit 1; }
        echo "SKIP: $tool is not installed (scripts/install-deps.sh)"
        exit 77
    fi
done

namespaces=(--net --pid --mount --fork --mount-proc)
[ "$(id -u)" -eq 0 ] || namespaces=(--map-root-user "${namespaces[@]}")
if [ -z "${VESK_TEST_IN_NAMESPACES:-}" ] && unshare "${namespaces[@]}" true 2>/dev/null; then
    VESK_TEST_IN_NAMESPACES=1 exec unshare "${namespaces[@]}" "$0" "$@"
fi
if [ -n "${VESK_TEST_IN_NAMESPACES:-}" ]; then
    ip link set lo up
    # The supervisor's single-copy lock lives in /run/user/UID, else /tmp/veskCommStartup-UID:
    # private ones here, so a supervisor running on the machine is not taken for our own.
    [ -d /run/user ] && mount -t tmpfs tmpfs /run/user
    lock_folder="/tmp/veskCommStartup-$(id -u)"
    mkdir -p "$lock_folder" 2>/dev/null || true
    mount -t tmpfs -o mode=700 tmpfs "$lock_folder"
else
    echo "note: no private namespaces here; running beside the machine's own programs"
    if pgrep -x veskComm.exe >/dev/null || pgrep -x veskCommStartup >/dev/null; then
        echo "SKIP: a veskComm.exe or a supervisor already runs here"
        exit 77
    fi
    if curl -s -o /dev/null http://127.0.0.1:44444/; then
        echo "SKIP: port 44444 is taken"
        exit 77
    fi
fi

work="$(mktemp -d "$(dirname "$service_program")/prometheus-integration.XXXXXX")"
station="$work/station"
textfiles="$work/textfile"
mkdir -p "$station/bin" "$textfiles"
pids=()
passed=no
station_services() {  # veskComm.exe processes of our station, whoever started them
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$station/veskComm.exe" ] && echo "${p#/proc/}"
    done
    return 0
}
cleanup() {
    local i pid
    # Last started first: the supervisor goes before the service it would start again.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for pid in $(station_services); do kill "$pid" 2>/dev/null || true; done
    if [ "$passed" = yes ]; then
        rm -rf "$work"
    fi
    return 0
}
trap cleanup EXIT
t0=$SECONDS
fail() {
    echo "FAIL: $*"
    echo "kept for a look: $work"
    local log
    for log in "$work"/*.log; do
        echo "--- $log (last lines)"
        tail -n 15 "$log"
    done
    exit 1
}
# shellcheck source=tests/e2e/e2e_helpers.sh
. "$here/../e2e/e2e_helpers.sh"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
node_port="$(free_port)" central_port="$(free_port)" agent_port="$(free_port)"
central="http://127.0.0.1:$central_port"

# The value the single series of QUERY has at the centre now; fails for none or several.
central_value() {
    curl -sf "$central/api/v1/query" --data-urlencode "query=$1" >"$work/answer.json" 2>/dev/null &&
        python3 - "$work/answer.json" <<'EOF'
import json, sys
answer = json.load(open(sys.argv[1], encoding="utf-8"))
series = answer.get("data", {}).get("result", [])
if answer.get("status") != "success" or len(series) != 1:
    sys.exit(1)
print(series[0]["value"][1])
EOF
}
central_has() {  # query, the value it must have
    [ "$(central_value "$1")" = "$2" ]
}
central_has_number() {
    central_value "$1" | grep -qE '^-?[0-9]+(\.[0-9]+)?$'
}
# Every alert rule evaluated since the Unix time given, and none of them failing.
rules_healthy_since() {
    curl -sf "$central/api/v1/rules" >"$work/rules.json" 2>/dev/null &&
        python3 - "$work/rules.json" "$1" <<'EOF'
import datetime, json, re, sys
groups = json.load(open(sys.argv[1], encoding="utf-8"))["data"]["groups"]
rules = [rule for group in groups for rule in group["rules"]]
def evaluated(rule):  # Go writes nanoseconds, which Python's parser does not take
    when = re.sub(r"\.\d+", "", rule["lastEvaluation"]).replace("Z", "+00:00")
    return datetime.datetime.fromisoformat(when).timestamp()
fresh = [r for r in rules if r["health"] == "ok" and evaluated(r) >= int(sys.argv[2])]
sys.exit(0 if rules and len(fresh) == len(rules) else 1)
EOF
}

step "station folder: $station"
cp "$supervisor_program" "$station/veskCommStartup"
cp "$service_program" "$station/veskComm.exe"
printf '[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n[Metrics]\r\nTextfileFolder=%s\r\n' \
    "$textfiles" >"$station/bin/AutoRunConfig.ini"

# Started before the supervisor, so its first watchdog tick finds the service running.
"$station/veskComm.exe" >"$work/veskComm.log" 2>&1 &
pids+=($!)
metrics_served() { curl -sf http://127.0.0.1:44444/metrics >"$work/veskComm.prom"; }
wait_for 20 "veskComm.exe's /metrics" metrics_served

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$here/../e2e/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$station/veskCommStartup" >"$work/supervisor.log" 2>&1 &
pids+=($!)

prometheus-node-exporter --web.listen-address="127.0.0.1:$node_port" \
    --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$textfiles" >"$work/node-exporter.log" 2>&1 &
pids+=($!)

prometheus --config.file="$monitoring/central.yml" --storage.tsdb.path="$work/central-data" \
    --web.listen-address="127.0.0.1:$central_port" --web.enable-remote-write-receiver \
    >"$work/central.log" 2>&1 &
pids+=($!)

"$monitoring/configure-station-agent.sh" --exporter "127.0.0.1:$node_port" \
    "$station_name" "$central/api/v1/write" "$work/agent.yml"
promtool check config --agent "$work/agent.yml" >"$work/promtool-agent.log" 2>&1 ||
    fail "promtool rejects the station's agent configuration"
prometheus --enable-feature=agent --config.file="$work/agent.yml" \
    --storage.agent.path="$work/agent-data" --web.listen-address="127.0.0.1:$agent_port" \
    >"$work/agent.log" 2>&1 &
pids+=($!)
step "veskComm.exe, supervisor, node exporter, central and station Prometheus started"

wait_for 90 "vesk_weight_kg at the centre" \
    central_has_number "vesk_weight_kg{job=\"veskcomm\", station=\"$station_name\"}"
step "the centre has the weight: $(central_value "vesk_weight_kg{station=\"$station_name\"}") kg"

# The supervisor's first watchdog tick comes 30 s after its start.
wait_for 120 "the supervisor's service figure at the centre" \
    central_has "vesk_supervisor_service_running{job=\"node\", station=\"$station_name\"}" 1
step "the centre has vesk_supervisor_service_running 1"

# The rules are evaluated every 30 s; a rule that cannot match the real labels fails there.
wait_for 40 "healthy evaluation of every alert rule" rules_healthy_since "$(date +%s)"
step "the centre evaluated every alert rule over the station's series"

metrics_served || fail "veskComm.exe stopped serving /metrics"
promtool check metrics <"$work/veskComm.prom" >"$work/promtool-veskComm.log" 2>&1 ||
    fail "promtool check metrics rejects veskComm.exe's /metrics"
promtool check metrics <"$textfiles/veskCommStartup.prom" >"$work/promtool-supervisor.log" 2>&1 ||
    fail "promtool check metrics rejects veskCommStartup.prom"
step "promtool check metrics accepts both"

passed=yes
echo "PASS"
