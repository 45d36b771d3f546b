#!/bin/sh
# BoardKeep under ENiGMA 1/2, DOOR.SYS on standard I/O.
#
# The door's abracadabra entry:
#   cmd: /opt/boardkeep/enigma-doorsys/start.sh   args: ["{node}"]
#   dropFileType: DOOR   io: stdio   encoding: cp437
# ZModem downloads do not survive ENiGMA's re-encoding of this path: enigma-socket/ is the
# setup for them.
#
# start.sh NODE: the configuration is node<NODE>.cfg next to this script, one a node
# (line 2: that node's drop-file folder). The door runs in BOARDKEEP_HOME (default
# /opt/boardkeep), where its data files live; BOARDKEEP_PROGRAM is the door (default the one
# `make install` puts in /usr/local/bin, else the Debian package's /usr/bin/boardkeep).
# ENiGMA 1/2 translates the door's code page 437 for its callers itself (encoding: cp437).
export BOARDKEEP_CHARSET="${BOARDKEEP_CHARSET:-cp437}"
here=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "${BOARDKEEP_HOME:-/opt/boardkeep}" || exit 1
export BOARDKEEP_LINE=stdio
program=${BOARDKEEP_PROGRAM:-/usr/local/bin/boardkeep}
[ -n "$BOARDKEEP_PROGRAM" ] || [ -x "$program" ] || program=/usr/bin/boardkeep
exec "$program" "$here/node$1.cfg"
