# The window program as a person meets it, under an X server of its own: a demo world, the
# handheld cradled, the stand-in organizer running, `deskbridge` started on that display and
# driven with real X input (xdotool's keys and clicks go through the XTEST extension, as a
# keyboard's and a mouse's do). The log is read as a person would copy it: a click into it,
# Ctrl+A, Ctrl+C, and the clipboard.
#
# Sourced by tests/app/window-x11-test and scripts/screenshots. Everything it starts is
# recorded by process id and ended by `session_end`; nothing is looked up by name.
#
#   session_begin BUILD          a private folder, run-time folder and X server; sets
#                                session_folder, DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR
#   session_world                scripts/demo-world into $session_folder/w; sources its env
#   session_cradle               `cedevice serve` on the world's address
#   session_organizer            `quillery-standin run`; sets session_organizer_pid
#   session_window PROGRAM [ARG] `deskbridge` in the background; sets session_window_pid and
#                                session_window_id
#   session_click X Y            a left click at X,Y inside the main window
#   session_choose_both [STYLE]  chooses the direction "Both" (STYLE: the interface style)
#   session_key KEY...           keys pressed in the main window (xdotool's names)
#   session_key_to ID KEY...     keys pressed in another window, a dialog
#   session_dialog CAPTION       prints the window id of the dialog once it shows
#   session_read_log             prints the progress log as the clipboard gets it
#   session_wait_log LINE SECS   waits for the line in the log; 1 when it did not come
#   session_end                  ends what the session started and removes its folder
#
# Where a person clicks, in pixels from the main window's top left corner. The progress log:
# inside it with and without the ribbon title strip above the controls. The radio button
# "Both": without the strip, which moves it down by its height.
session_log_at=(200 360)
session_both_at=(45 165)
session_ribbon_height=24

session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
session_folder=""
session_pids=()
session_organizer_pid=""
session_window_pid=""
session_window_id=""

session_fail() {
    echo "window session: $*" >&2
    return 1
}

# Waits up to SECS seconds for the command to succeed.
session_until() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

session_begin() {
    session_build=$1
    local tool
    for tool in Xvfb xauth xdotool xclip mcookie; do
        command -v "$tool" >/dev/null ||
            session_fail "$tool is missing; scripts/setup installs it" || return
    done
    # A short path: the world's handheld socket and the window sockets must fit a socket
    # address.
    session_folder=$(mktemp -d /tmp/dbw.XXXXXX)
    # A run-time folder of its own, so that the session never meets a developer's running
    # window, organizer or handheld.
    export XDG_RUNTIME_DIR="$session_folder/rt"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"

    # The server admits only clients that hold its cookie. Xvfb takes the first free display
    # and writes its number to the descriptor it is given, once it accepts connections.
    local cookie
    cookie=$(mcookie)
    touch "$session_folder/server-auth" "$session_folder/client-auth"
    xauth -q -f "$session_folder/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
    Xvfb -displayfd 3 -auth "$session_folder/server-auth" -nolisten tcp \
        -screen 0 1024x768x24 3>"$session_folder/display" >"$session_folder/xvfb.log" 2>&1 &
    session_pids+=($!)
    local display_ready=(grep -qs '^[0-9]' "$session_folder/display")
    session_until 20 "${display_ready[@]}" ||
        session_fail "the X server did not start: $(cat "$session_folder/xvfb.log")" || return
    DISPLAY=":$(head -n 1 "$session_folder/display")"
    export DISPLAY
    export XAUTHORITY="$session_folder/client-auth"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
    # The window runs on this server, whatever the caller's environment says.
    export QT_QPA_PLATFORM=xcb
}

session_world() {
    "$session_root/scripts/demo-world" --build "$session_build" "$session_folder/w" \
        >"$session_folder/world.log" 2>&1 ||
        session_fail "the demo world failed: $(cat "$session_folder/world.log")" || return
    # shellcheck source=/dev/null
    source "$session_folder/w/env"
}

session_cradle() {
    local log="$session_folder/handheld.log"
    "$session_build/src/platform/device/cedevice/cedevice" serve --listen "$DESKBRIDGE_DEVICE" \
        >"$log" 2>&1 &
    session_pids+=($!)
    session_until 20 grep -q '^listening on ' "$log" ||
        session_fail "the handheld did not start: $(cat "$log")"
}

session_organizer() {
    local log="$session_folder/organizer.log"
    "$session_build/tools/quillery-standin/quillery-standin" run >"$log" 2>&1 &
    # Read by the scripts that source this file.
    # shellcheck disable=SC2034
    session_organizer_pid=$!
    session_pids+=($!)
    session_until 20 grep -q '^Quillery is running' "$log" ||
        session_fail "the organizer did not start: $(cat "$log")"
}

session_window() {
    local program=$1
    shift
    # The window's output goes to a file, never to the caller's: the organizer it starts
    # when it closes inherits it and outlives it.
    "$program" "$@" >"$session_folder/window.log" 2>&1 &
    session_window_pid=$!
    session_pids+=($!)
    # --sync waits for the window to be mapped; the dialogs' captions differ from the main
    # window's.
    session_window_id=$(timeout 60 xdotool search --sync --onlyvisible \
        --name '^QY Pocket PC Sync$' 2>/dev/null | head -n 1) || true
    [[ -n $session_window_id ]] ||
        session_fail "no window \"QY Pocket PC Sync\" appeared: $(cat "$session_folder/window.log")"
}

# No --sync: xdotool then waits for a motion that never comes when the pointer is there
# already. The server takes the motion and the click in order anyway.
session_click() {
    xdotool mousemove --window "$session_window_id" "$1" "$2" click 1
}

# "Both", with a click on it: checked on the release, before any later key is taken (its
# mnemonic would check it only a moment later, after a key that follows at once). Give the
# organizer's interface style when it shows the ribbon title strip (1 or 2).
session_choose_both() {
    local style=${1:-0} y=${session_both_at[1]}
    if ((style == 1 || style == 2)); then
        y=$((y + session_ribbon_height))
    fi
    session_click "${session_both_at[0]}" "$y"
}

# Keys go to the window with the input focus; there is no window manager to give it, so the
# window is given it first, as a click on it would.
session_key_to() {
    local window=$1 key
    shift
    xdotool windowfocus --sync "$window"
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.2
    done
}

session_key() {
    session_key_to "$session_window_id" "$@"
}

# The dialog with this caption once it shows, waiting up to 20 seconds.
session_dialog() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null |
        head -n 1) || true
    [[ -n $id ]] || session_fail "no dialog \"$1\" appeared: $(cat "$session_folder/window.log")" ||
        return
    echo "$id"
}

session_read_log() {
    session_click "${session_log_at[@]}"
    xdotool key ctrl+a ctrl+c
    # The window answers the clipboard between records; a run blocked on the handheld may
    # keep it waiting.
    timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}

# True when the process has ended: gone, or a child not yet waited for.
session_gone() {
    local state
    # The state follows the command's name in parentheses.
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z ]]
}

session_window_alive() {
    ! session_gone "$session_window_pid"
}

session_wait_log() {
    local line=$1 seconds=$2 log
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        session_window_alive || session_fail "the window ended: $(cat "$session_folder/window.log")" ||
            return
        log=$(session_read_log || true)
        if grep -qxF -- "$line" <<<"$log"; then
            return 0
        fi
        sleep 1
    done
    echo "window session: no line \"$line\" in the log after $seconds s; the log holds:" >&2
    printf '%s\n' "$log" >&2
    return 1
}

# The process that holds the organizer's window, found by its lock file in the session's own
# run-time folder; empty when there is none.
session_organizer_window_pid() {
    local lock="$XDG_RUNTIME_DIR/deskbridge/window-PopupMenuControlsFrm (Quillery Pro).lock"
    find /proc/[0-9]*/fd -lname "$lock" 2>/dev/null | head -n 1 | cut -d/ -f3 || true
}

session_end() {
    local pid organizer i
    organizer=$(session_organizer_window_pid 2>/dev/null || true)
    [[ -n $organizer ]] && session_pids+=("$organizer")
    # The X server last: the window ends on its own when it goes, but not cleanly.
    for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
        pid=${session_pids[i]}
        if ! session_gone "$pid"; then
            kill "$pid" 2>/dev/null || true
            session_until 10 session_gone "$pid" || kill -9 "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    session_pids=()
    if [[ -n $session_folder && -d $session_folder ]]; then
        rm -rf "$session_folder"
    fi
}
