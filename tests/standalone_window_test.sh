#!/usr/bin/env bash
# Starts the stand-alone app on the current X display and drives its window with real X input.
#
# Every action is sent once and the script waits for its effect (a toggle sent twice would undo itself); the
# next action is computed only once the previous one has shown. While it waits it moves the pointer by a pixel
# and back: the framework's X11 window reads queued events into Xlib's own queue while it paints, and then
# handles them only when more X traffic arrives, which a still test pointer never sends. The last check sends
# no such nudge once a choice box is open over a spinning galaxy, whose paints keep the X traffic going: it is
# typed into at typing speed and closed by real keys alone.
set -u
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: run the tests through test.sh, which starts Xvfb" >&2
    exit 1
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
patience=60 # seconds an action may take to show

# The window's upper-left corner on the screen: "x y".
window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }'
}

mean_brightness() {
    xwd -id "$1" -silent -out "$home/shot.xwd" && python3 "$here/xwd_mean_brightness.py" "$home/shot.xwd" "${@:2}"
}

# The mapped top-level window named "Tolvane Meridune" (the framework first creates and drops an unmapped one).
find_window() {
    local w
    for w in $(xwininfo -root -tree 2>/dev/null | awk '/"Tolvane Meridune"/ { print $1 }'); do
        if xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

check_shell() {
    local id=$1
    if ! command -v xdotool >/dev/null; then
        echo "xdotool is missing (tools/install-deps.sh installs it)" >&2
        return 1
    fi
    local wx wy
    read -r wx wy < <(window_origin "$id")
    # Screen position of a point of the editor, which sits inside the framework's 4 px resize border.
    at() { echo $((wx + 4 + $1)) $((wy + 4 + $2)); }

    # A pointer move of one pixel there and back: X traffic that makes the app read its queued input.
    nudge() { xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0; }

    # Polls until the window's brightness v passes a test against r; prints the last value.
    wait_brightness() {
        local value deadline=$((SECONDS + patience))
        while :; do
            value=$(mean_brightness "$id")
            if python3 -c "import sys; v, r = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if $1 else 1)" "$value" "$2"; then
                echo "$value"
                return 0
            fi
            [ $SECONDS -ge $deadline ] && { echo "$value"; return 1; }
            nudge
            sleep 0.5
        done
    }

    local closed shown after
    # Painted and settled: two dumps a second apart agree.
    closed=$(wait_brightness "v > 1" 0) || { echo "the window was never painted" >&2; return 1; }
    sleep 1
    closed=$(wait_brightness "abs(v - r) < 0.05 * r" "$closed") || true

    # SETTINGS lays the panel over the window (the mean brightness moves); each of Escape, a click on the dimmed
    # backdrop and CLOSE takes it away again. Without a window manager nothing gives the window the keyboard:
    # Escape focuses it first.
    local closer
    for closer in escape backdrop close; do
        xdotool mousemove $(at 1086 29) click 1
        shown=$(wait_brightness "abs(v - r) > 0.25 * r" "$closed") ||
            { echo "SETTINGS showed no panel (brightness $closed -> $shown)" >&2; return 1; }
        case $closer in
            escape) xdotool windowfocus "$id" key Escape ;;
            backdrop) xdotool mousemove $(at 80 400) click 1 ;;
            close) xdotool mousemove $(at 896 128) click 1 ;; # the card's CLOSE at 1120 x 740
        esac
        # Closed again: nearer the closed window than a quarter of the way to the panel (the window's own glow
        # and grain move its brightness by more than a tenth on a dark first-run page).
        after=$(wait_brightness "abs(v - r) < 0.25 * abs($shown - r)" "$closed") ||
            { echo "$closer left the panel (brightness $closed -> $shown -> $after)" >&2; return 1; }
    done

    # Dragging the title strip moves the window by the drag: one press, one motion, one release.
    local nx ny deadline=$((SECONDS + patience))
    xdotool mousemove $(at 300 29) mousedown 1 mousemove $(at 360 69) mouseup 1
    while :; do
        read -r nx ny < <(window_origin "$id")
        [ $((nx - wx)) == 60 ] && [ $((ny - wy)) == 40 ] && break
        if [ $SECONDS -ge $deadline ]; then
            echo "dragging the title strip by 60,40 moved the window from $wx,$wy to $nx,$ny" >&2
            return 1
        fi
        nudge
        sleep 0.5
    done
    wx=$nx; wy=$ny

    # X quits cleanly, with the panel created.
    xdotool mousemove $(at 41 29) click 1
    deadline=$((SECONDS + patience))
    while kill -0 $pid 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            echo "X did not quit the app" >&2
            return 1
        fi
        nudge
        sleep 0.25
    done
    wait $pid; local code=$?
    if [ $code != 0 ]; then
        echo "the app quit with exit code $code" >&2
        return 1
    fi
    echo "SETTINGS, Escape, backdrop, CLOSE, drag and X work"
}

# The call-out windows of the app: mapped top-level windows without a name.
callouts() {
    xwininfo -root -children | awk '/^ +0x/ && /has no name/ && !/1x1\+0\+0/ { print $1 }'
}

# Height of a window, empty when it is gone.
window_height() {
    xwininfo -id "$1" 2>/dev/null | awk '/Height:/ { print $2 }'
}

# Waits, sending no input, until the command succeeds; false after the patience.
await() {
    local deadline=$((SECONDS + patience))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# As await, moving the pointer by a pixel and back between tries.
await_nudging() {
    local deadline=$((SECONDS + patience))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
        sleep 0.25
    done
}

# A returning user with a small library: the galaxy spins on the first page, its paints taking their share of
# the message loop. Keys typed at typing speed into MODE's call-out reach it without any nudge.
check_typing() {
    local id=$1 wx wy
    sleep 3 # the scan fills the galaxy, which then spins
    read -r wx wy < <(window_origin "$id")
    xdotool mousemove $((wx + 4 + 436)) $((wy + 4 + 86)) click 1
    local box=""
    # The click may wait in Xlib's queue until the next X traffic: nudge for it. The keys below get none.
    await_nudging eval 'box=$(callouts | head -1); [ -n "$box" ]' || { echo "a click on MODE opened no call-out" >&2; return 1; }
    local full
    await eval 'full=$(window_height "$box"); [ -n "$full" ]' || return 1
    sleep 0.5 # the search field takes the focus on a later pass of the message loop
    # Three rows (Random, Single, Morph) narrow to one, 28 px each.
    xdotool type --delay 30 sin
    await eval '[ "$(window_height "$box")" == $((full - 56)) ]' ||
        { echo "typed \"sin\": the call-out is $(window_height "$box") px high, $((full - 56)) expected" >&2; return 1; }
    xdotool key Return
    await eval '[ -z "$(window_height "$box")" ]' || { echo "Return left the call-out open" >&2; return 1; }
    echo "typing filters MODE's call-out and Return closes it, without nudges"
}

# A click on the empty-library page, then Space and Return: the window stays open (the click hands the keyboard
# focus to the first child that wants it, which must not be the window's X).
check_stray_keys() {
    local id=$1 wx wy
    read -r wx wy < <(window_origin "$id")
    xdotool mousemove $((wx + 4 + 580)) $((wy + 4 + 300)) click 1
    sleep 1
    xdotool key space key Return
    local until=$((SECONDS + 3))
    while [ $SECONDS -lt $until ]; do
        xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
        sleep 0.25
    done
    kill -0 $pid 2>/dev/null || { echo "Space or Return after a click on the page closed the app" >&2; return 1; }
    echo "Space and Return after a click on the page leave the window open"
}

# The in-window chooser on the empty-library screen of a first run (1120 x 740 editor; chooser 600 x 500 at
# (260, 120)): its place in the window dump (4 px border), its name box, CANCEL and OPEN, as editor points.
chooser_area="264 124 600 500"
chooser_name="569 556" chooser_cancel="712 595" chooser_open="803 595"
chooser_name_box="305 551 537 20" # in the window dump

# Two seconds of pointer nudges: queued input is handled before the next action.
settle() { local i; for i in 1 2 3 4 5 6 7 8; do xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0; sleep 0.25; done; }

# Waits for the first paint of the window and sets shut, the chooser area's brightness without the chooser.
await_empty_screen() {
    local win=$1 v
    await_nudging eval 'v=$(mean_brightness "$win"); python3 -c "import sys; sys.exit(0 if $v > 1 else 1)"' ||
        { echo "the first-run window was never painted" >&2; return 1; }
    settle
    shut=$(mean_brightness "$win" $chooser_area)
}

# Clicks ADD DRUM LIBRARY (at) and waits for the chooser; sets shown, the chooser area's brightness with it.
open_chooser() {
    local win=$1
    xdotool mousemove $(at 560 355) click 1
    await_nudging eval 'shown=$(mean_brightness "$win" $chooser_area); python3 -c "import sys; sys.exit(0 if abs($shown - $shut) > max(10, 0.2 * $shut) else 1)"' ||
        { echo "ADD DRUM LIBRARY showed no chooser (brightness $shut -> $shown)" >&2; return 1; }
}

# Types a path into the chooser's name box, given the keyboard first (nothing does without a window manager).
type_into_chooser() {
    xdotool windowfocus "$1"
    xdotool mousemove $(at $chooser_name) click 1
    settle
    xdotool type --delay 20 "$2"
    settle
    # A loaded machine may still be working through the keys: the box shows the whole path once a second and a half
    # of it shows at most two pictures (the caret blinks). The text's change reaches the chooser's buttons a moment
    # after the box, so a click sent with the last keys still queued would find OPEN not yet enabled for the path.
    local seen=() deadline=$((SECONDS + patience))
    while [ $SECONDS -lt $deadline ]; do
        seen+=("$(mean_brightness "$1" $chooser_name_box)")
        [ ${#seen[@]} -gt 6 ] && seen=("${seen[@]:1}")
        [ ${#seen[@]} -eq 6 ] && [ "$(printf '%s\n' "${seen[@]}" | sort -u | wc -l)" -le 2 ] && break
        xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
        sleep 0.25
    done
}

# A first run without a dialog program: the framework's own folder chooser opens inside the window, over the
# empty-library screen. A folder typed into it and CANCEL adds nothing; a folder typed and OPEN, both clicked
# with the mouse, is added and scanned.
check_first_library() {
    local id=$1 wx wy shut shown
    read -r wx wy < <(window_origin "$id")
    at() { echo $((wx + 4 + $1)) $((wy + 4 + $2)); }
    local support="$home/first/Library/Application Support/Tolvane Meridune"
    await_empty_screen "$id" || return 1

    # CANCEL: back nearer the empty screen than a quarter of the way to the chooser.
    open_chooser "$id" || return 1
    type_into_chooser "$id" "$home/kitA"
    xdotool mousemove $(at $chooser_cancel) click 1
    await_nudging eval 'v=$(mean_brightness "$id" $chooser_area); python3 -c "import sys; sys.exit(0 if abs($v - $shut) < 0.25 * abs($shown - $shut) else 1)"' ||
        { echo "the chooser's CANCEL left it open" >&2; return 1; }

    # OPEN: the folder arrives in the library and is scanned.
    open_chooser "$id" || return 1
    type_into_chooser "$id" "$home/kitB"
    xdotool mousemove $(at $chooser_open) click 1
    await_nudging grep -q "$home/kitB\"" "$support/library-state.xml" 2>/dev/null ||
        { echo "the folder typed and opened was not added" >&2; return 1; }
    await_nudging python3 -c "import sys, zlib; data = open(sys.argv[1], 'rb').read(); sys.exit(0 if sys.argv[2].encode() in zlib.decompress(data, 47) else 1)" \
        "$support/sample-analysis-cache.xml.gz" "$home/kitB/hit00.wav" 2>/dev/null ||
        { echo "the added folder was not scanned" >&2; return 1; }
    if grep -q "kitA" "$support/library-state.xml"; then
        echo "the folder typed before CANCEL was added" >&2
        return 1
    fi
    echo "the in-window chooser takes the mouse over the empty-library screen: CANCEL adds nothing, OPEN adds the typed folder"
}

# Return in the chooser's name box after a typed folder path adds that folder, not the folder the chooser shows.
check_return_takes_typed_folder() {
    local id=$1 wx wy shut shown
    read -r wx wy < <(window_origin "$id")
    at() { echo $((wx + 4 + $1)) $((wy + 4 + $2)); }
    local support="$home/typed/Library/Application Support/Tolvane Meridune"
    await_empty_screen "$id" || return 1
    open_chooser "$id" || return 1
    type_into_chooser "$id" "$home/kitB"
    xdotool key Return
    await_nudging grep -q "$home/kitB\"" "$support/library-state.xml" 2>/dev/null ||
        { echo "a typed folder path and Return did not add that folder" >&2; return 1; }
    if grep -q "FOLDER path=\"$home/typed\"" "$support/library-state.xml"; then
        echo "Return added the chooser's own folder" >&2
        return 1
    fi
    echo "a typed folder path and Return in the in-window chooser add that folder"
}

# Starts the app with the given home folder; sets pid and id.
launch() {
    HOME="$1" PATH="${launch_path:-$PATH}" "$app" >/dev/null 2>&1 &
    pid=$!
    local deadline=$((SECONDS + patience))
    until id=$(find_window); do
        if ! kill -0 $pid 2>/dev/null; then
            echo "the app exited early" >&2
            exit 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            echo "no window named Tolvane Meridune appeared" >&2
            exit 1
        fi
        sleep 0.25
    done
}

home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$home"' EXIT
# Twelve short sounds in a folder.
make_kit() {
    mkdir -p "$1"
    python3 - "$1" <<'PY'
import math, random, struct, sys, wave
random.seed(7)
for i in range(12):
    with wave.open("%s/hit%02d.wav" % (sys.argv[1], i), "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
        n = 6000 + 900 * i
        f = 50.0 + 90.0 * i
        frames = [int(20000 * math.exp(-6.0 * t / n) * (math.sin(2 * math.pi * f * t / 44100) if i % 2 else random.uniform(-1, 1)))
                  for t in range(n)]
        w.writeframes(struct.pack("<%dh" % n, *frames))
PY
}

# A first run on a fresh home, where no dialog program can be found whatever the machine has installed: a
# "which" that finds neither zenity nor kdialog comes first on the app's PATH.
mkdir -p "$home/first" "$home/bin"
make_kit "$home/kitA"
make_kit "$home/kitB"
cat > "$home/bin/which" <<'SH'
#!/bin/sh
case "$1" in zenity|kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
SH
chmod +x "$home/bin/which"
launch_path="$home/bin:$PATH" launch "$home/first"
check_first_library "$id" || exit 1
kill $pid
wait $pid 2>/dev/null
pid=""
mkdir -p "$home/typed"
launch_path="$home/bin:$PATH" launch "$home/typed"
check_return_takes_typed_folder "$id" || exit 1
kill $pid
wait $pid 2>/dev/null
pid=""

mkdir -p "$home/new"
launch "$home/new"

# The window may be mapped before its content has settled its size: give it a few seconds.
for _ in $(seq 1 20); do
    info=$(xwininfo -id "$id")
    width=$(echo "$info" | awk '/Width:/ { print $2 }')
    height=$(echo "$info" | awk '/Height:/ { print $2 }')
    [ "$width" == 1128 ] && [ "$height" == 748 ] && break
    sleep 0.25
done
# The editor's own strip is the only title strip: the window is the editor's default size in the framework's
# 4 px resize border, without the framework's 26 px title bar or its 30 px muted-input notice.
if [ "$width" != 1128 ] || [ "$height" != 748 ]; then
    echo "window is ${width}x${height}, expected 1128 x 748 (a second title bar or the muted-input notice?)" >&2
    exit 1
fi
echo "window shown at ${width}x${height}"
check_shell "$id" || exit 1

# A user past the tutorial with no library yet.
support="$home/empty/Library/Application Support/Tolvane Meridune"
mkdir -p "$support"
echo '<TOLVANE_MERIDUNE_UI_STATE tutorialComplete="1"/>' > "$support/ui-state.xml"
launch "$home/empty"
check_stray_keys "$id" || exit 1
kill $pid
wait $pid 2>/dev/null
pid=""

# Twelve short sounds, a library state naming their folder and a finished tutorial.
kit="$home/kit"
support="$home/returning/Library/Application Support/Tolvane Meridune"
mkdir -p "$support"
make_kit "$kit"
echo "<TOLVANE_MERIDUNE_LIBRARY_STATE><FOLDER path=\"$kit\"/></TOLVANE_MERIDUNE_LIBRARY_STATE>" > "$support/library-state.xml"
echo '<TOLVANE_MERIDUNE_UI_STATE tutorialComplete="1"/>' > "$support/ui-state.xml"
launch "$home/returning"
check_typing "$id" || exit 1
kill $pid
wait $pid 2>/dev/null
pid=""
