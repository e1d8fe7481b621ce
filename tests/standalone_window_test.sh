#!/usr/bin/env bash
# Starts the stand-alone app on the current X display and checks that it shows its window.
set -u
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: run the tests through test.sh, which starts Xvfb" >&2
    exit 1
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The window's upper-left corner on the screen: "x y".
window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }'
}

mean_brightness() {
    xwd -id "$1" -silent -out "$home/shot.xwd" && python3 "$here/xwd_mean_brightness.py" "$home/shot.xwd"
}

# Real input on the stand-alone shell: SETTINGS lays the panel over the window (its mean brightness moves) and
# Escape takes it away again (back to what it was), and X quits cleanly once the panel has been created.
check_shell() {
    local id=$1
    if ! command -v xdotool >/dev/null; then
        echo "xdotool is missing (tools/install-deps.sh installs it)" >&2
        return 1
    fi
    # The editor sits inside the framework's 4 px resize border.
    local left=4 top=4
    read -r wx wy < <(window_origin "$id")
    at() { echo $((wx + left + $1)) $((wy + top + $2)); }

    # Polls (up to 15 s on a loaded machine) until the window's brightness passes the given test.
    wait_brightness() {
        local value
        for _ in $(seq 1 30); do
            value=$(mean_brightness "$id")
            if python3 -c "import sys; v, r = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if $1 else 1)" "$value" "$2"; then
                echo "$value"
                return 0
            fi
            sleep 0.5
        done
        echo "$value"
        return 1
    }

    local before shown after
    # Painted and settled: two dumps a second apart agree.
    before=$(wait_brightness "v > 1" 0) || { echo "the window was never painted" >&2; return 1; }
    sleep 1
    before=$(wait_brightness "abs(v - r) < 0.05 * r" "$before") || true
    # A loaded machine may still be placing the window or starting its event loop: read the position
    # again before each try.
    for _ in 1 2 3; do
        read -r wx wy < <(window_origin "$id")
        xdotool mousemove $(at 1086 29) click 1
        shown=$(wait_brightness "abs(v - r) > 0.25 * r" "$before") && break
    done
    python3 -c "import sys; v, r = map(float, sys.argv[1:]); sys.exit(0 if abs(v - r) > 0.25 * r else 1)" "$shown" "$before" ||
        { echo "SETTINGS showed no panel (brightness $before -> $shown)" >&2; return 1; }
    # Without a window manager nothing gives the window the keyboard: focus it first.
    for _ in 1 2 3; do
        xdotool windowfocus "$id" key Escape
        after=$(wait_brightness "abs(v - r) < 0.1 * r" "$before") && break
    done
    python3 -c "import sys; v, r = map(float, sys.argv[1:]); sys.exit(0 if abs(v - r) < 0.1 * r else 1)" "$after" "$before" ||
        { echo "Escape left the panel (brightness $before -> $shown -> $after)" >&2; return 1; }

    read -r wx wy < <(window_origin "$id")
    for _ in 1 2 3; do
        xdotool mousemove $(at 41 29) click 1
        for _ in $(seq 1 60); do
            if ! kill -0 $pid 2>/dev/null; then
                wait $pid; local code=$?
                if [ $code != 0 ]; then
                    echo "the app quit with exit code $code" >&2
                    return 1
                fi
                echo "SETTINGS, Escape and X work"
                return 0
            fi
            sleep 0.25
        done
    done
    echo "X did not quit the app" >&2
    return 1
}

home=$(mktemp -d)
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 1 60); do
    if ! kill -0 $pid 2>/dev/null; then
        echo "the app exited early" >&2
        exit 1
    fi
    # The mapped window of that name: the framework first creates and drops an unmapped one.
    id=""
    for w in $(xwininfo -root -tree 2>/dev/null | awk '/"Tolvane Meridune"/ { print $1 }'); do
        xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && id=$w
    done
    if [ -n "$id" ]; then
        sleep 1
        info=$(xwininfo -id "$id")
        width=$(echo "$info" | awk '/Width:/ { print $2 }')
        height=$(echo "$info" | awk '/Height:/ { print $2 }')
        # The editor's own strip is the only title strip: the window is the editor's default size in the
        # framework's 4 px resize border, without the framework's 26 px title bar or its 30 px muted-input notice.
        if [ "$width" != 1128 ] || [ "$height" != 748 ]; then
            echo "window is ${width}x${height}, expected 1128 x 748 (a second title bar or the muted-input notice?)" >&2
            exit 1
        fi
        echo "window shown at ${width}x${height}"
        check_shell "$id"
        exit $?
    fi
    sleep 0.5
done
echo "no window named Tolvane Meridune appeared" >&2
exit 1
