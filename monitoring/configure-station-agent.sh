#!/usr/bin/env bash
# Writes a station's Prometheus agent configuration from monitoring/station-agent.yml.
#
# usage: configure-station-agent.sh [--windows] [--exporter HOST:PORT] STATION CENTRAL_URL OUTPUT
#   STATION      the station's name, the label "station" on every series it sends
#   CENTRAL_URL  the centre's remote-write receiver, e.g. http://central.example:9090/api/v1/write
#   OUTPUT       the file to write; it is replaced only by a complete configuration
#   --windows    scrape windows_exporter (job "windows", 127.0.0.1:9182) instead of
#                node_exporter (job "node", 127.0.0.1:9100)
#   --exporter   the local exporter's address, when it listens elsewhere
set -euo pipefail

usage() {
    echo "usage: $0 [--windows] [--exporter HOST:PORT] STATION CENTRAL_URL OUTPUT" >&2
    exit 64
}
refuse() {
    echo "$0: $*; nothing written" >&2
    exit 65
}

exporter_job=node
exporter_address=127.0.0.1:9100
address_given=
while [ $# -gt 0 ]; do
    case "$1" in
    --windows) exporter_job=windows ;;
    --exporter)
        [ $# -ge 2 ] || usage
        address_given="$2"
        shift
        ;;
    --) shift && break ;;
    -*) usage ;;
    *) break ;;
    esac
    shift
done
[ $# -eq 3 ] || usage
station="$1" central_url="$2" output="$3"
[ "$exporter_job" = windows ] && exporter_address=127.0.0.1:9182
[ -n "$address_given" ] && exporter_address="$address_given"

# The values go between double quotes in YAML: a quote, a backslash or a control character
# would end the string or change it.
unquotable='["\\[:cntrl:]]'
[ -n "$station" ] || refuse "the station name is empty"
[[ "$station" =~ $unquotable ]] && refuse "the station name may not hold quotes, backslashes or control characters"
[[ "$central_url" =~ ^https?://[^[:space:][:cntrl:]\"\\]+$ ]] ||
    refuse "the central URL must be http:// or https:// without spaces or quotes: '$central_url'"
[[ "$exporter_address" =~ ^[^[:space:][:cntrl:]\"\\/]+:[0-9]+$ ]] ||
    refuse "the exporter address must be HOST:PORT: '$exporter_address'"

sed_replacement() {  # escapes what sed's replacement text treats specially
    printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'
}
template="$(dirname "$0")/station-agent.yml"
partial="$(mktemp "$(dirname "$output")/.station-agent.XXXXXX")"
trap 'rm -f "$partial"' EXIT
# Each placeholder is filled only on its own line, so a value that happens to hold another
# placeholder's text is kept as it is.
sed -e "/^    station: /s|@STATION@|$(sed_replacement "$station")|" \
    -e "/^  - url: /s|@CENTRAL_URL@|$(sed_replacement "$central_url")|" \
    -e "/^  - job_name: /s|@EXPORTER_JOB@|$exporter_job|" \
    -e "/^      - targets: /s|@EXPORTER_ADDRESS@|$(sed_replacement "$exporter_address")|" \
    "$template" >"$partial"
chmod 644 "$partial"
mv -f "$partial" "$output"
trap - EXIT
