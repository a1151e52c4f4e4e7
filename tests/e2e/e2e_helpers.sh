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

# After a second start: the running copy's window is on screen and its log gained exactly the
# two first-show lines, the activation's first. Takes the log's line count before the start.
expect_first_show_lines() {
    wait_for 10 "first-show lines" logged "显示定时服务 --- 首次打开窗体 "
    activity_log | grep -F "显示定时服务 --- 首次" | sed 's/^.\{24\}//' >"$work/first-show"
    printf '%s\n' "显示定时服务 --- 首次激活窗体 " "显示定时服务 --- 首次打开窗体 " |
        diff - "$work/first-show" || fail "first-show lines not as expected"
    wait_for 5 "window on screen" window_shown
    [ "$(activity_log | wc -l)" -eq $(($1 + 2)) ] ||
        fail "the second start left more in the log than the two first-show lines"
}
