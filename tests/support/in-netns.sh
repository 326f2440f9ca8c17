#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# in-netns.sh COMMAND [ARG]...: runs the command in a network namespace of its own with only the
# loopback interface, up; the namespace ends with the command. Tests that start servers on fixed
# ports (the Samba DC: 88, 389, 636) run through it, so that they never meet another test or a
# service of the machine. Without the right to make a namespace (not root) the command runs as it
# is, and such tests skip (TSambaDc::Unavailable()).
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' in-netns "$@"
fi
exec "$@"
