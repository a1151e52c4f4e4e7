#!/usr/bin/env bash
# Fills the station agent's template the way an installer does and has promtool check each
# result; refused settings must leave the configuration already there untouched.
set -euo pipefail
configure="$(cd "$(dirname "$0")/../../monitoring" && pwd)/configure-station-agent.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

central=http://central.example:9090/api/v1/write

expect_accepted() {  # station, options, exporter job, exporter address
    local station=$1 options=$2 job=$3 address=$4 config="$work/agent.yml" line
    # shellcheck disable=SC2086 # the options are words
    if ! "$configure" $options "$station" "$central?from=$job&x=1" "$config"; then
        fail "'$station' $options was refused"
        return
    fi
    promtool check config --agent "$config" >"$work/promtool.out" 2>&1 ||
        fail "promtool rejects the configuration for '$station' $options: $(cat "$work/promtool.out")"
    for line in "    station: \"$station\"" "  - job_name: \"$job\"" "      - targets: [\"$address\"]" \
        "  - url: \"$central?from=$job&x=1\"" "      - targets: [\"127.0.0.1:44444\"]"; do
        grep -qFx -- "$line" "$config" || fail "'$station' $options: no line '$line'"
    done
    if [[ "$station" != *@* ]] && grep -v "^ *#" "$config" | grep -q "@[A-Z_]*@"; then
        fail "'$station' $options: a placeholder is left"
    fi
}
expect_accepted north "" node 127.0.0.1:9100
expect_accepted "一号磅 东门" --windows windows 127.0.0.1:9182
expect_accepted "A&B|@CENTRAL_URL@ x" "--exporter 127.0.0.1:19100" node 127.0.0.1:19100

kept="$work/kept.yml"
echo "the configuration in use" >"$kept"
expect_refused() {  # station, central URL, options: refused with the configuration in use kept
    local station=$1 url=$2 options=$3
    # shellcheck disable=SC2086 # the options are words
    if "$configure" $options "$station" "$url" "$kept" 2>"$work/refusal"; then
        fail "accepted station '$station', URL '$url' $options"
    elif [ ! -s "$work/refusal" ]; then
        fail "station '$station', URL '$url' $options refused without a word"
    fi
    [ "$(cat "$kept")" = "the configuration in use" ] || fail "'$station' '$url' changed the file in use"
    [ -z "$(find "$work" -name '.station-agent.*')" ] || fail "a partial file is left"
    echo "the configuration in use" >"$kept"
}
expect_refused 'quote"d' "$central" ""
expect_refused 'back\slash' "$central" ""
expect_refused $'new\nline' "$central" ""
expect_refused "" "$central" ""
expect_refused north ftp://central.example/api/v1/write ""
expect_refused north "http://central.example:9090/a b" ""
expect_refused north central.example:9090/api/v1/write ""
expect_refused north "$central" "--exporter 127.0.0.1"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
