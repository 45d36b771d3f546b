#!/bin/sh
# BoardKeep under Mystic, DOOR32.SYS (menu command D3).
#
# Menu command D3, data:  /opt/boardkeep/mystic-door32/start.sh %3
# Mystic runs the door on the node's terminal, and its door32.sys names that terminal
# (comm type 2, handle 0). The line is named here too: standard input and output.
#
# start.sh NODE: the configuration is node<NODE>.cfg next to this script, one a node
# (line 2: that node's drop-file folder). The door runs in BOARDKEEP_HOME (default
# /opt/boardkeep), where its data files live; BOARDKEEP_PROGRAM is the door (default the one
# `make install` puts in /usr/local/bin, else the Debian package's /usr/bin/boardkeep).
here=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "${BOARDKEEP_HOME:-/opt/boardkeep}" || exit 1
# The door asks the caller's terminal whether it shows UTF-8 (through a BBS that translates,
# the answer comes out as CP437, which is then right too).
export BOARDKEEP_CHARSET="${BOARDKEEP_CHARSET:-auto}"
export BOARDKEEP_LINE=stdio
program=${BOARDKEEP_PROGRAM:-/usr/local/bin/boardkeep}
[ -n "$BOARDKEEP_PROGRAM" ] || [ -x "$program" ] || program=/usr/bin/boardkeep
exec "$program" "$here/node$1.cfg"
