#!/bin/sh
# The set-up commands on a machine that lacks packages, without a network:
# scripts/play, scripts/test-all and .ci/run run against a fake dpkg-query
# (which knows the packages a case calls installed) and a fake apt-get
# (which records what it is asked), with nothing else on PATH but the few
# tools the install step uses. Each case checks what would be installed,
# how, and what is said. Then scripts/play is run for real, all packages
# present, into a scratch build folder: it builds the game alone, without
# the tests or GoogleTest, and starts it with its arguments; in a tmux pane
# it ends in the game's menu, and Esc ends it with status 0.
#   check_setup.sh <source dir>
set -u
. "$(dirname "$0")/common.sh"

source_dir=$1
deps_list=$source_dir/scripts/dependencies
need awk cmake
make_scratch

# ---------------------------------------------------------------------------
# The fakes, and a PATH of the tools the install step needs.
fakes=$scratch/fakes
tools=$scratch/tools
mkdir -p "$fakes" "$tools"
cat >"$fakes/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE...: the packages in $FAKE_INSTALLED.
status=0
for arg in "$@"; do
    case $arg in -*) continue ;; esac
    if grep -qxF "$arg" "$FAKE_INSTALLED"; then
        printf '%s ii \n' "$arg"
    else
        echo "dpkg-query: no packages found matching $arg" >&2
        status=1
    fi
done
exit $status
FAKE
cat >"$fakes/apt-get" <<'FAKE'
#!/bin/sh
printf 'apt-get %s [DEBIAN_FRONTEND=%s]\n' "$*" "${DEBIAN_FRONTEND:-}" >>"$FAKE_LOG"
FAKE
cat >"$fakes/sudo" <<'FAKE'
#!/bin/sh
printf 'sudo %s\n' "$*" >>"$FAKE_LOG"
[ "$1" = -n ] && shift
exec "$@"
FAKE
cat >"$fakes/id" <<'FAKE'
#!/bin/sh
echo "$FAKE_UID"
FAKE
printf '#!/bin/sh\n' >"$fakes/node"
chmod +x "$fakes"/*
for tool in bash sh env dirname awk grep cat sed; do
    path=$(command -v "$tool") || fail "no $tool"
    ln -s "$path" "$tools/$tool"
done

# The packages of the sections $1..., less those named in the file $installed,
# and less nodejs and npm when $node_elsewhere is yes: what should be
# installed, on one line.
expected() {
    listed_packages "$@" | while read -r package; do
        grep -qxF "$package" "$installed" && continue
        if [ "$node_elsewhere" = yes ]; then
            case $package in nodejs | npm) continue ;; esac
        fi
        printf '%s ' "$package"
    done
}

# One case: <name> <command> <installed: none|play|all|some> <uid>
#           <sudo: yes|no> <node and npm elsewhere: yes|no> <status>
run_case() {
    name=$1 command=$2 which=$3 uid=$4 sudo=$5 node_elsewhere=$6 status=$7
    dir=$scratch/$name
    mkdir -p "$dir/bin"
    installed=$dir/installed
    case $which in
    none) : >"$installed" ;;
    play) listed_packages play >"$installed" ;;
    all) listed_packages play test >"$installed" ;;
    some) printf 'cmake\ng++\n' >"$installed" ;;
    esac
    for fake in dpkg-query apt-get; do ln -s "$fakes/$fake" "$dir/bin/$fake"; done
    ln -s "$fakes/id" "$dir/bin/id"
    [ "$sudo" = yes ] && ln -s "$fakes/sudo" "$dir/bin/sudo"
    if [ "$node_elsewhere" = yes ]; then
        ln -s "$fakes/node" "$dir/bin/node"
        ln -s "$fakes/node" "$dir/bin/npm"
    fi
    : >"$dir/log"
    env -i PATH="$dir/bin:$tools" HOME="$dir" KUBOMAT_DEPS_ONLY=1 \
        FAKE_INSTALLED="$installed" FAKE_LOG="$dir/log" FAKE_UID="$uid" \
        bash "$source_dir/$command" </dev/null >"$dir/out" 2>"$dir/err"
    got=$?
    [ "$got" -eq "$status" ] ||
        fail "$name: $command exited $got, not $status: $(cat "$dir/out" "$dir/err")"

    case $command in scripts/play) sections=play ;; *) sections="play test" ;; esac
    # shellcheck disable=SC2086
    want=$(expected $sections)
    want=${want% }
    if [ "$status" -ne 0 ]; then
        [ -s "$dir/log" ] && fail "$name: apt-get ran although the step failed: $(cat "$dir/log")"
        grep -qF "missing: $want" "$dir/err" ||
            fail "$name: the error does not name the missing packages: $(cat "$dir/err")"
        return
    fi
    if [ -z "$want" ]; then
        [ -s "$dir/log" ] && fail "$name: apt-get ran with everything present: $(cat "$dir/log")"
        grep -q installing "$dir/out" && fail "$name: says it installs: $(cat "$dir/out")"
        return
    fi
    # Said, then done: the package lists updated, the packages installed
    # without a question, the same packages as said.
    case $command in scripts/play) says=play ;; *) says=test-all ;; esac
    grep -qxF "$says: installing the Debian packages this machine lacks: $want" \
        "$dir/out" || fail "$name: does not say what it installs ($want): $(cat "$dir/out")"
    case $sudo$uid in yes0 | no0) prefix="" ;; *) prefix="sudo -n env DEBIAN_FRONTEND=noninteractive apt-get " ;; esac
    cat >"$dir/want" <<WANT
${prefix:+${prefix}update -q
}apt-get update -q [DEBIAN_FRONTEND=noninteractive]
${prefix:+${prefix}install -y -q --no-install-recommends $want
}apt-get install -y -q --no-install-recommends $want [DEBIAN_FRONTEND=noninteractive]
WANT
    cmp -s "$dir/want" "$dir/log" ||
        fail "$name: apt-get was asked
$(cat "$dir/log")
and not
$(cat "$dir/want")"
}

#        name                 command        installed uid  sudo node status
run_case play_fresh           scripts/play   none      0    no   no   0
run_case play_some_present    scripts/play   some      0    no   no   0
run_case play_all_present     scripts/play   play      0    no   no   0
run_case play_through_sudo    scripts/play   none      1000 yes  no   0
run_case play_without_sudo    scripts/play   none      1000 no   no   1
run_case test_fresh           scripts/test-all none    0    no   no   0
run_case test_node_elsewhere  scripts/test-all none    0    no   yes  0
run_case test_play_present    scripts/test-all play    0    no   no   0
run_case test_all_present     scripts/test-all all     0    no   no   0
run_case ci_fresh             .ci/run        none      0    no   no   0
run_case ci_all_present       .ci/run        all       0    no   no   0

# ---------------------------------------------------------------------------
# The play command for real: all packages present (apt-get must not run),
# the game built into a scratch folder and started with the arguments.
real=$scratch/real
mkdir -p "$real/bin"
listed_packages play test >"$real/installed"
ln -s "$fakes/dpkg-query" "$real/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get must not run" >&2\nexit 1\n' >"$real/bin/apt-get"
chmod +x "$real/bin/apt-get"
build=$real/build
run_play() {
    env PATH="$real/bin:$PATH" FAKE_INSTALLED="$real/installed" KUBOMAT_PLAY_BUILD="$build" \
        "$source_dir/scripts/play" "$@" </dev/null >"$real/out" 2>"$real/err"
}
run_play --version || fail "scripts/play --version failed: $(cat "$real/out" "$real/err")"
[ "$(tail -n 1 "$real/out")" = "KUBOMAT Version 1.0 - Written by the KUBOMAT crew." ] ||
    fail "scripts/play --version did not end with the game's version line: $(cat "$real/out")"
run_play 'two words'
got=$?
[ "$got" -eq 2 ] || fail "scripts/play 'two words' exited $got, not 2: $(cat "$real/err")"
grep -qxF "kubomat: unexpected argument 'two words'" "$real/err" ||
    fail "the argument did not reach the game whole: $(cat "$real/err")"

# In a terminal (a tmux pane of 80x24) the play command ends in the game:
# its menu comes up, Esc quits with status 0, and the build's line is not
# left on the game's screen.
if command -v tmux >/dev/null 2>&1; then
    socket=$scratch/tmux.sock
    trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
    tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 24 \
        "env PATH='$real/bin:$PATH' FAKE_INSTALLED='$real/installed' KUBOMAT_PLAY_BUILD='$build' \
             TERM=tmux-256color LANG=C.UTF-8 '$source_dir/scripts/play'; \
         echo \"play ended with \$?\" >'$real/ended'; sleep 600" ||
        fail "tmux cannot start a session"
    # Waits (up to a generous deadline, polling) until the pane shows $1.
    pane_shows() {
        tries=0
        while [ "$tries" -lt 600 ]; do
            tmux -S "$socket" capture-pane -p >"$real/pane.txt" 2>/dev/null
            grep -qF -- "$1" "$real/pane.txt" && return 0
            tries=$((tries + 1))
            sleep 0.1
        done
        return 1
    }
    pane_shows "Start Game" || fail "the menu did not come up: $(cat "$real/pane.txt")"
    grep -q 'play: building' "$real/pane.txt" &&
        fail "the build's line stays on the game's screen: $(cat "$real/pane.txt")"
    grep -qF 'Quit!' "$real/pane.txt" || fail "the menu is not whole: $(cat "$real/pane.txt")"
    tmux -S "$socket" send-keys Escape
    tries=0
    while [ ! -s "$real/ended" ] && [ "$tries" -lt 600 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    [ -s "$real/ended" ] || fail "the game did not end after Esc: $(cat "$real/pane.txt")"
    [ "$(cat "$real/ended")" = "play ended with 0" ] || fail "$(cat "$real/ended"), not 0"
    # The terminal is the shell's again: the game's screen is gone.
    tmux -S "$socket" capture-pane -p >"$real/pane.txt"
    grep -qF 'Start Game' "$real/pane.txt" &&
        fail "the game's screen stays after it ended: $(cat "$real/pane.txt")"
    tmux -S "$socket" kill-server 2>/dev/null
fi

# The game alone: the tests neither configured nor built, GoogleTest and
# libvterm never looked for.
cache=$build/CMakeCache.txt
grep -qx 'KUBOMAT_TESTS:BOOL=OFF' "$cache" || fail "the play build has the tests on"
grep -Eiq '^(GTest|GTEST|gtest|VTERM|pkgcfg_lib_VTERM|benchmark)' "$cache" &&
    fail "the play build looked for a test library: $(grep -Ei '^(gtest|vterm|benchmark)' "$cache")"
[ -e "$build/tests" ] && fail "the play build configured the tests ($build/tests)"
grep -q 'kubomat_tests\|kubomat_e2e' "$build/build.ninja" && fail "the play build has test targets"
# And what it found comes with the play section alone.
cache_files_covered "$cache" play >"$real/uncovered" ||
    fail "the play build needs what the play section does not bring:
$(cat "$real/uncovered")"

# The README installs from this build: it has all that the install needs.
cmake --install "$build" --prefix "$real/prefix" >"$real/install.log" 2>&1 ||
    fail "cmake --install of the play build failed: $(cat "$real/install.log")"
for file in bin/kubomat share/man/man6/kubomat.6.gz share/doc/kubomat/copyright; do
    [ -f "$real/prefix/$file" ] || fail "the play build installs no $file"
done

echo "set-up commands: install steps and the play build as expected"
