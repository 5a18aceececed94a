#!/usr/bin/env python3
# Wakeups a second of the Windows game at rest under wine, a thread at a time: starts
# morvel.exe under wine64 in a 120 x 30 pseudo-terminal with a fresh prefix, waits for
# the title, leaves it alone for 3 s, presses Z and leaves the name prompt alone for 3 s,
# counting each of the process's threads' voluntary context switches (every wake from a
# blocking wait, and under wine every round trip to its server) from /proc.
#
#   bench/rest/wine_wakeups.py build/windows/morvel.exe PREFIX_DIR
import fcntl
import glob
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

exe, prefix = sys.argv[1], sys.argv[2]
os.makedirs(prefix, exist_ok=True)
env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=prefix, TERM="xterm-256color")
pid, fd = pty.fork()
if pid == 0:
    os.execvpe("/usr/lib/wine/wine64", ["wine64", exe], env)
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 120, 0, 0))
seen = b""


def pump(seconds, want=None):
    """Reads what the game writes for `seconds`, or until `want` shows."""
    global seen
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                return False
        if want and want in seen:
            return True
    return False


def game_process():
    """The wine process of the game: the one named morvel with the most threads."""
    best = None
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            command = open(proc + "/cmdline", "rb").read()
        except OSError:
            continue
        if exe.encode() in command:
            threads = len(glob.glob(proc + "/task/*"))
            if best is None or threads > best[1]:
                best = (proc, threads)
    return best[0]


def switches(proc):
    counts = {}
    for status in glob.glob(proc + "/task/*/status"):
        for line in open(status):
            if line.startswith("voluntary_ctxt_switches"):
                counts[status.split("/")[4]] = int(line.split()[1])
    return counts


def measure(screen):
    proc = game_process()
    pump(1.5)  # the screen comes to rest
    before = switches(proc)
    pump(3)
    after = switches(proc)
    rates = [(after[t] - before.get(t, 0)) / 3 for t in sorted(after, key=int)]
    print(f"| {screen} | {sum(rates):.1f} | " + " / ".join(f"{r:.1f}" for r in rates) + " |")


try:
    if not pump(60, b"START"):
        sys.exit("the title did not show")
    print("| screen at rest (wine, 120 x 30 pty, 3 s) | wakeups / s | a thread at a time |")
    print("|---|--:|--:|")
    measure("title")
    os.write(fd, b"z")
    if not pump(10, b"name"):
        sys.exit("the name prompt did not show")
    measure("name prompt")
finally:
    os.kill(pid, signal.SIGKILL)
