"""Starts Debian's Orca for the listening tests, as /usr/bin/orca's own start does,
with two differences: its debug log is written a line at a time (the tests read it
while Orca runs; the stock start leaves it in an 8 KiB buffer until exit), and the
process is named orca-test. /usr/bin/orca refuses to start while any process named
orca runs under the same user anywhere on the machine, and its --replace kills them
all; this one shares nothing with another Orca but the machine.

usage: /usr/bin/python3 orca_launch.py LOG
"""

import ctypes
import sys

PR_SET_NAME = 15

log_path = sys.argv[1]
# Orca reads nothing else from its arguments.
sys.argv = ["orca"]
ctypes.CDLL(None).prctl(PR_SET_NAME, b"orca-test", 0, 0, 0)

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402
from orca import debug  # noqa: E402

debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log_path, "w", buffering=1)

if Gdk.Display.get_default() is None:
    sys.exit("orca_launch: no display to read")

from orca import orca  # noqa: E402

settings = orca.getSettingsManager()
settings.activate(None, {})
sys.path.insert(0, settings.getPrefsDir())
sys.exit(orca.main())
