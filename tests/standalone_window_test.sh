#!/usr/bin/env bash
# Starts the stand-alone app on the current X display and checks that it shows its window.
set -u
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: run the tests through test.sh, which starts Xvfb" >&2
    exit 1
fi
home=$(mktemp -d)
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 1 60); do
    if ! kill -0 $pid 2>/dev/null; then
        echo "the app exited early" >&2
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Tolvane Meridune"'; then
        sleep 1
        id=$(xwininfo -root -tree | awk '/"Tolvane Meridune"/ { print $1; exit }')
        info=$(xwininfo -id "$id")
        width=$(echo "$info" | awk '/Width:/ { print $2 }')
        height=$(echo "$info" | awk '/Height:/ { print $2 }')
        # The editor's own strip is the only title strip: the window is the editor's default size in the
        # framework's 4 px resize border, with at most its 30 px muted-input notice (no 26 px title bar).
        if [ "$width" != 1128 ] || { [ "$height" != 748 ] && [ "$height" != 778 ]; }; then
            echo "window is ${width}x${height}, expected 1128 x 748 or 778 (a second title bar?)" >&2
            exit 1
        fi
        echo "window shown at ${width}x${height}"
        exit 0
    fi
    sleep 0.5
done
echo "no window named Tolvane Meridune appeared" >&2
exit 1
