#!/bin/sh
# BoardKeep under Synchronet, DOOR32.SYS over the socket.
#
# SCFG, External Programs, the door's entry:
#   Command Line        /opt/boardkeep/synchronet-door32/start.sh %# %H
#   Native Executable   Yes
#   I/O Method          Socket
#   Drop file           DOOR32.SYS
# %H is the socket DOOR32.SYS names too, on which Synchronet has already done the telnet: the
# door sends raw bytes on it.
#
# start.sh NODE SOCKET: the configuration is node<NODE>.cfg next to this script, one a node
# (line 2: that node's drop-file folder). The door runs in BOARDKEEP_HOME (default
# /opt/boardkeep), where its data files live; BOARDKEEP_PROGRAM is the door (default the one
# `make install` puts in /usr/local/bin, else the Debian package's /usr/bin/boardkeep).
here=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "${BOARDKEEP_HOME:-/opt/boardkeep}" || exit 1
# The door asks the caller's terminal whether it shows UTF-8 (through a BBS that translates,
# the answer comes out as CP437, which is then right too).
export BOARDKEEP_CHARSET="${BOARDKEEP_CHARSET:-auto}"
export BOARDKEEP_LINE="fd:$2"
program=${BOARDKEEP_PROGRAM:-/usr/local/bin/boardkeep}
[ -n "$BOARDKEEP_PROGRAM" ] || [ -x "$program" ] || program=/usr/bin/boardkeep
exec "$program" "$here/node$1.cfg"
