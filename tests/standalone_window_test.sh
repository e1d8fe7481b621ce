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
        echo "window shown"
        exit 0
    fi
    sleep 0.5
done
echo "no window named Tolvane Meridune appeared" >&2
exit 1
