#!/bin/sh
# kubomat.exe in a wine console inside tmux, where a user of wine would play
# it. When it has ended, nothing of the game's screen is left: the screen
# is given back (in the game, the console's command line first writes a
# line of its own, which must be on the screen again). Every wait is for something on the screen, with a generous deadline
# (wine's first start of a program is slow); nothing is timed.
#
#   e2e_wine.sh <kubomat.exe> game       the menu read from the pane with its
#                                        colours, a game played to its end
#                                        (the shapes left to fall until the
#                                        well is full), the game-over screen
#                                        left with a key, Quit!: status 0
#   e2e_wine.sh <kubomat.exe> escape     a game ended with Esc, its
#                                        game-over screen left with Esc,
#                                        and Esc in the menu: status 0
#   e2e_wine.sh <kubomat.exe> keys       sixteen keys typed at once keep the
#                                        first fourteen and the last
#   e2e_wine.sh <kubomat.exe> interrupt  Ctrl-C in the menu: status 130
#   e2e_wine.sh <kubomat.exe> small      a 60x20 window: the size notice,
#                                        then Ctrl-C: status 130
#
# WINEPREFIX and WINEDEBUG come from ctest.
set -eu
exe=$1
scenario=$2
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
command -v wine >/dev/null || { echo "wine is not installed (Debian: wine, wine64)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/kubomat-wine-e2e.XXXXXX")
socket=$dir/tmux.sock
t() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
    t kill-server >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "e2e_wine: $*" >&2
    echo "e2e_wine: the pane shows:" >&2
    t capture-pane -p >&2 2>/dev/null || true
    exit 1
}

# Waits for kubomat.exe to end and checks its status ($1) and that the
# console's own screen is back: the line written before the game, and
# nothing of the game's.
ends_with() {
    elapsed=0
    while [ ! -s "$dir/status" ]; do
        [ "$elapsed" -ge 600 ] && fail "kubomat.exe did not end"
        sleep 0.1
        elapsed=$((elapsed + 1))
    done
    status=$(cat "$dir/status")
    [ "$status" = "$1" ] || fail "kubomat.exe ended with status $status, not $1"
    [ -z "$marker" ] || wait_for "" "$marker" 60
    elapsed=0
    while screen | grep -F -q -e "KUBOMAT V1.0" -e "╔" -e "Quit!" -e "at least 80x24"; do
        [ "$elapsed" -ge 600 ] && fail "the game's screen is still shown after it ended"
        sleep 0.1
        elapsed=$((elapsed + 1))
    done
}

# The pane's text (-e: with its colours as SGR sequences).
screen() { t capture-pane -p "$@"; }

# Waits until the pane's text holds the fixed string $2 (capture options in
# $1), up to $3 seconds (default 120).
wait_for() {
    options=$1 text=$2 limit=${3:-120}
    elapsed=0
    while ! screen $options | grep -F -q -- "$text"; do
        [ -s "$dir/status" ] && fail "kubomat.exe ended (status $(cat "$dir/status")) before showing '$text'"
        [ "$elapsed" -ge $((limit * 10)) ] && fail "'$text' did not show within $limit s"
        sleep 0.1
        elapsed=$((elapsed + 1))
    done
}

esc=$(printf '\033')

# Whether the menu entry $1 is shown selected, in its bright colour: the
# last foreground colour set before it on its row is SGR $2 (92 light green
# for Start Game, 91 light red for Quit!).
selected() {
    screen -e | grep -F -- "$1" | head -n 1 | sed "s/$1.*//" |
        grep -o "${esc}\[[0-9;]*m" | grep -E '\[(3[0-9]|9[0-7])m' | tail -n 1 | grep -q "\[$2m"
}
wait_selected() {
    elapsed=0
    until selected "$1" "$2"; do
        [ -s "$dir/status" ] && fail "kubomat.exe ended (status $(cat "$dir/status")) before selecting $1"
        [ "$elapsed" -ge 600 ] && fail "$1 was not selected within 60 s"
        sleep 0.1
        elapsed=$((elapsed + 1))
    done
}
columns=80 rows=25
[ "$scenario" = small ] && columns=60 rows=20
if [ "$scenario" = game ]; then
    # cmd writes the line and starts the game in the same console. (Ctrl-C
    # would end cmd too, with a status of its own: not in this scenario.)
    marker="before the game: the console's own line"
    command="wine cmd /c \"echo $marker& \$(winepath -w '$exe')\""
else
    marker=
    command="wine '$exe'"
fi
t new-session -d -x "$columns" -y "$rows" -s e2e \
    -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e "WINEPREFIX=${WINEPREFIX:-}" -e WINEDEBUG=-all \
    "$command; echo \$? > '$dir/status'; sleep 600"

case $scenario in
small)
    wait_for "" "A console window of at least 80x24 is needed;" 180
    wait_for "" "60x20."
    wait_for "" "Press Ctrl-C to quit."
    # Keys are thrown away while the notice is up.
    t send-keys -t e2e Enter x Down
    t send-keys -t e2e C-c
    ends_with 130
    echo "e2e_wine: the size notice in a 60x20 window, Ctrl-C: status 130"
    exit 0
    ;;
escape)
    wait_for "" "Start Game" 180
    t send-keys -t e2e Enter
    wait_for "" "Lines Crushed: 0"
    t send-keys -t e2e Escape
    wait_for "" "*CRASH!*  *BOOM!*  *BAM!*" 60
    t send-keys -t e2e Escape
    wait_for "" "Start Game" 60
    wait_selected "Start Game" 92
    t send-keys -t e2e Escape
    ends_with 0
    echo "e2e_wine: Esc ends the game, leaves its game-over screen and quits the menu: status 0"
    exit 0
    ;;
keys)
    # Sixteen keys typed while the program cannot read them (stopped; wine's
    # console takes them in meanwhile), then read in one go: the keyboard
    # buffer keeps fifteen, the last one typed in place of the fifteenth.
    # Fourteen letters, then Down, then Up: the menu sees the letters and
    # Up. (Were the sixteenth dropped, it would show "Quit!"; were all kept,
    # Down and Up would leave "Start Game".)
    wait_for "" "Start Game" 180
    wait_selected "Start Game" 92
    pid=$(pgrep -P "$(t display-message -p -t e2e '#{pane_pid}')" -f 'kubomat\.exe' | head -n 1)
    [ -n "$pid" ] || fail "no kubomat.exe process in the pane"
    kill -STOP "$pid"
    elapsed=0
    until grep -q '^State:[[:space:]]*T' "/proc/$pid/status"; do
        [ "$elapsed" -ge 600 ] && fail "kubomat.exe did not stop"
        sleep 0.1
        elapsed=$((elapsed + 1))
    done
    t send-keys -t e2e x x x x x x x x x x x x x x Down Up
    # Time for wine's console to turn the bytes into key events: it has no
    # way to tell that it has.
    sleep 2
    kill -CONT "$pid"
    wait_selected "Highscores (Not implemented!)" 94
    # The buffer is read empty: a key typed now is read at once.
    t send-keys -t e2e Up
    wait_selected "Quit!" 91
    t send-keys -t e2e Escape
    ends_with 0
    echo "e2e_wine: sixteen keys at once keep the first fourteen and the last: status 0"
    exit 0
    ;;
interrupt)
    wait_for "" "Start Game" 180
    t send-keys -t e2e C-c
    ends_with 130
    echo "e2e_wine: Ctrl-C in the menu: status 130, the screen given back"
    exit 0
    ;;
game) ;;
*) fail "no scenario '$scenario'" ;;
esac

# The menu, in the game's colours: the red frame, the selected entry in
# light green, the cyan banner.
wait_for "" "Start Game" 180
wait_for "" "Quit!"
menu=$(screen -e)
printf '%s\n' "$menu" | head -n 1 | grep -F -q "${esc}[31m╔═" || fail "the frame is not red"
selected "Start Game" 92 || fail "Start Game is not light green"
printf '%s\n' "$menu" | sed -n 25p | grep -F -q "${esc}[36m" || fail "the banner is not cyan"
printf '%s\n' "$menu" | grep -F -q "KUBOMAT V1.0" || fail "no banner"

# A game: the score panel comes up, and the shapes fall on their own, one
# on another in the middle of the well, until one has no room: the
# game-over screen. (A key pressed as the game ends would leave that screen
# at once, so none is.)
t send-keys -t e2e Enter
wait_for "" "Lines Crushed: 0"
wait_for "" "*CRASH!*  *BOOM!*  *BAM!*" 300
wait_for "" "Lines defeated: 0" 10

# A key the menu does not act on (it acts on the one that left the
# game-over screen) leaves for the menu; Down selects Quit!.
t send-keys -t e2e x
wait_for "" "Start Game" 60
wait_selected "Start Game" 92
t send-keys -t e2e Down
wait_selected "Quit!" 91
t send-keys -t e2e Enter
ends_with 0
echo "e2e_wine: the menu, a game to its end and Quit! under wine: status 0, the screen given back"
