# Helpers both end-to-end scripts share. The sourcing script defines fail, activity_log and
# weight_log (how its station writes its logs) and sets t0 when it starts.

step() { echo "[$(printf '%3d' $((SECONDS - t0)))s] $*"; }

wait_for() {  # seconds, description, command...
    local limit=$1 what=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $end ] || fail "no $what within ${limit}s"
        sleep 0.2
    done
}

logged() { activity_log | grep -qF -- "$1"; }
weight_logged() { weight_log | grep -qF -- "$1"; }
height_of() { xwininfo -id "$1" | awk '/Height:/{print $2}'; }
