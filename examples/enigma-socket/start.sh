#!/bin/sh
# BoardKeep under ENiGMA 1/2, DOOR32.SYS over socket I/O: the way for ZModem downloads.
#
# The door's abracadabra entry:
#   cmd: /opt/boardkeep/enigma-socket/start.sh   args: ["{node}", "{srvPort}"]
#   dropFileType: DOOR32   io: socket
# ENiGMA listens on {srvPort} (on this machine) and waits for the door to connect to it; it
# then relays the connection's bytes to the caller as they are, having done the telnet itself.
# The door runs on a pty of ENiGMA's that no sysop watches: no local screen there.
#
# start.sh NODE PORT: the configuration is node<NODE>.cfg next to this script, one a node
# (line 2: that node's drop-file folder). The door runs in BOARDKEEP_HOME (default
# /opt/boardkeep), where its data files live; BOARDKEEP_PROGRAM is the door (default the one
# `make install` puts in /usr/local/bin, else the Debian package's /usr/bin/boardkeep).
here=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "${BOARDKEEP_HOME:-/opt/boardkeep}" || exit 1
# The door's bytes reach the caller untranslated: the door asks the caller's terminal whether
# it shows UTF-8.
export BOARDKEEP_CHARSET="${BOARDKEEP_CHARSET:-auto}"
export BOARDKEEP_CONSOLE="${BOARDKEEP_CONSOLE:-none}"
export BOARDKEEP_LINE="connect:127.0.0.1:$2"
program=${BOARDKEEP_PROGRAM:-/usr/local/bin/boardkeep}
[ -n "$BOARDKEEP_PROGRAM" ] || [ -x "$program" ] || program=/usr/bin/boardkeep
exec "$program" "$here/node$1.cfg"
