#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset), replays every kept regression input, then
# runs each target for SECONDS (default 30) from its seed corpus. The corpus is copied to a
# scratch folder first, so runs never grow the repository. Exits non-zero on any crash, broken
# rule, time-out or sanitizer report; the input that did it is kept in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
targets=(fuzz_weight_reply fuzz_frame_parsers fuzz_ini_config fuzz_http_request)
bin=build/fuzz/tests/fuzz
findings=build/fuzz/findings

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Scratch space in memory where there is some: the ini target rewrites files on every input.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
work="$(mktemp -d "$scratch_root/vesk-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$findings"

# Inputs too big to keep in the repository are made here. A reply whose brackets nest
# 100,000 deep behind a byte order mark once overflowed the stack.
generate_regressions() {
    local folder="$work/regressions/fuzz_weight_reply"
    {
        printf '\000\357\273\277'
        head -c 100000 /dev/zero | tr '\0' '['
        head -c 100000 /dev/zero | tr '\0' ']'
    } >"$folder/deep-nesting-after-byte-order-mark"
}

mkdir -p "$work/regressions"
for target in "${targets[@]}"; do
    mkdir -p "$work/regressions/$target" "$work/corpus/$target"
    cp tests/fuzz/regressions/"$target"/* "$work/regressions/$target/" 2>/dev/null || true
    cp tests/fuzz/corpus/"$target"/* "$work/corpus/$target/"
done
generate_regressions

failed=()
for target in "${targets[@]}"; do
    echo "== $target: regressions"
    mapfile -t inputs < <(find "$work/regressions/$target" -type f | sort)
    if [ ${#inputs[@]} -gt 0 ] &&
        ! "$bin/$target" -artifact_prefix="$findings/$target-" "${inputs[@]}" \
            >"$work/$target-regressions.log" 2>&1; then
        tail -n 40 "$work/$target-regressions.log"
        failed+=("$target (regression)")
        continue
    fi
    echo "== $target: ${seconds}s from the seed corpus"
    if ! "$bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$work/corpus/$target" >"$work/$target.log" 2>&1; then
        tail -n 40 "$work/$target.log"
        failed+=("$target")
        continue
    fi
    grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs in $findings)" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
