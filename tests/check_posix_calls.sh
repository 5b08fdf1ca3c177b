#!/bin/sh
# The program of a POSIX-only build imports none of the calls that only Linux
# has, and the POSIX calls that stand in for them.
#
#   check_posix_calls.sh <program>
set -eu
program=$1
imports=$(nm -D --undefined-only "$program" | awk '{ print $NF }' | sed 's/@.*//')
[ -n "$imports" ] || { echo "FAIL: no imports read from $program" >&2; exit 1; }
status=0
# poll is POSIX, but macOS's takes no terminals: the waits are pselect, and
# poll only for a descriptor above FD_SETSIZE where it takes terminals.
for call in signalfd ppoll __ppoll_chk pipe2 prctl clock_nanosleep epoll_wait timerfd_create; do
    if printf '%s\n' "$imports" | grep -qx "$call"; then
        echo "FAIL: $program imports $call" >&2
        status=1
    fi
done
for call in pselect pipe fcntl sigpending; do
    if ! printf '%s\n' "$imports" | grep -qx "$call"; then
        echo "FAIL: $program does not import $call" >&2
        status=1
    fi
done
[ $status = 0 ] && echo "ok: $program uses no Linux-only call"
exit $status
