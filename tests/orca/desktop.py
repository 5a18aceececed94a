"""A private desktop for a test that listens to Orca: its own X display (Xvfb), its
own session bus (which starts the accessibility bus, dconf and gnome-terminal's
server on demand), its own home and runtime folders, speech-dispatcher writing each
utterance to a file instead of a sound card, and Orca itself with its debug log
written a line at a time. Nothing of it is shared with the user's desktop or with
another test's: two of them run side by side, and beside anyone's own Orca.

Every wait here is for something a program reports (Xvfb's display number, the bus's
address, a line in Orca's log), each with a deadline. Closing the desktop ends every
process it started, and those they started in turn (the bus's services,
speech-dispatcher), by their process ids: the desktop is their reaper.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's, which has Orca's modules, gi and pyatspi
POLL_S = 0.02

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


class Timeout(Exception):
    pass


def _until(deadline_s, ready, what):
    deadline = time.monotonic() + deadline_s
    while True:
        value = ready()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"{what}: nothing after {deadline_s:g} s")
        time.sleep(POLL_S)


def _dies_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


# speech-dispatcher's generic module runs a command for each utterance: here it
# appends the text to a file. No sound card, no synthesizer.
SPEECHD_CONF = """\
LogLevel 3
LogDir "{run}/speechd-log"
AddModule "textlog" "sd_generic" "textlog.conf"
DefaultModule textlog
LanguageDefaultModule "en" "textlog"
Timeout 10
"""
TEXTLOG_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericCmdDependency "printf"
AddVoice "en" "MALE1" "default"
"""


class OrcaLog:
    """Orca's debug log, read as records: each begins with its time stamp, and an
    utterance with line breaks goes on over indented lines of its own."""

    RECORD = re.compile(rb"^\d\d:\d\d:\d\d\.\d+ - ", re.M)
    # The utterance in quotes, then the voice it is said in.
    SPEECH = re.compile(r"^SPEECH OUTPUT: '(.*)'\s*(?:\[\{.*\}\]|\{.*\})?\s*$", re.S)

    def __init__(self, path):
        self.path = path

    def offset(self):
        try:
            return os.path.getsize(self.path)
        except FileNotFoundError:
            return 0

    def records(self, start=0, end=None):
        """The whole records from byte `start` (to `end`), without their time stamps;
        the last is taken only once the next one has begun (Orca logs more after
        every utterance), so that none is read half written."""
        try:
            with open(self.path, "rb") as log:
                log.seek(start)
                data = log.read() if end is None else log.read(max(0, end - start))
        except FileNotFoundError:
            return []
        starts = [m.start() for m in self.RECORD.finditer(data)]
        if end is not None:
            starts.append(len(data))
        texts = []
        for a, b in zip(starts, starts[1:]):
            record = data[a:b].decode("utf-8", "replace").rstrip("\n")
            record = record[record.index(" - ") + 3:]
            texts.append(re.sub(r"\n {1,18}", "\n", record))
        return texts

    def spoken(self, start=0, end=None):
        """What Orca said from byte `start`, an utterance a string."""
        said = []
        for record in self.records(start, end):
            match = self.SPEECH.match(record)
            if match:
                said.append(match.group(1))
        return said

    def wait_for(self, start, patterns, deadline_s, what):
        """Waits until each regular expression has matched a record from `start` on
        (SPEECH OUTPUT records for speech), in any order."""
        compiled = [re.compile(p, re.S) for p in patterns]

        def all_found():
            records = self.records(start)
            return all(any(p.search(r) for r in records) for p in compiled)

        return _until(deadline_s, all_found, what)


class Desktop:
    """Use as `with Desktop() as desktop:`; desktop.env is the environment its
    programs need, desktop.log Orca's log once started."""

    def __init__(self, keep=False):
        self.keep = keep
        self.run = tempfile.mkdtemp(prefix="morvel-orca-")
        self.children = []
        self.spoken_path = os.path.join(self.run, "spoken.txt")
        self.log = OrcaLog(os.path.join(self.run, "orca.log"))
        home = os.path.join(self.run, "home")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER",
                            "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")}
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.run, "xdg"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "0",
        })
        self.env = env

    # Starting.

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        env = self.env
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[key], exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(os.path.join(self.run, "speechd-log"))
        speechd = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(os.path.join(speechd, "modules"))
        with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
            conf.write(SPEECHD_CONF.format(run=self.run))
        with open(os.path.join(speechd, "modules", "textlog.conf"), "w") as conf:
            conf.write(TEXTLOG_CONF.format(spoken=self.spoken_path))
        open(self.spoken_path, "w").close()

        # Processes that leave their parent (the bus's services, speech-dispatcher
        # going into the background) come to this one, which ends them at close.
        _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

        # Xvfb picks a free display and names it on a pipe once it takes clients.
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), log="xvfb.log")
        os.close(write_end)
        env["DISPLAY"] = ":" + self._read_line(read_end, 20, "Xvfb's display number")

        read_end, write_end = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                    f"--print-address={write_end}"], pass_fds=(write_end,), log="dbus.log")
        os.close(write_end)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, 20, "the session bus's address")

        self.orca = self.spawn([PYTHON, os.path.join(HERE, "orca_launch.py"), self.log.path],
                               log="orca.out")
        # Ready once it has its listeners and has said so.
        self.log.wait_for(0, [r"^ORCA: Starting ATSPI registry\.",
                              r"^SPEECH OUTPUT: 'Screen reader on\.'"], 30, "Orca's start")

    def _read_line(self, fd, deadline_s, what):
        text = b""
        deadline = time.monotonic() + deadline_s
        os.set_blocking(fd, False)
        try:
            while not text.endswith(b"\n"):
                try:
                    chunk = os.read(fd, 256)
                except BlockingIOError:
                    chunk = None
                if chunk == b"":
                    raise Timeout(f"{what}: the pipe closed")
                if chunk:
                    text += chunk
                    continue
                if time.monotonic() > deadline:
                    raise Timeout(f"{what}: nothing after {deadline_s:g} s")
                time.sleep(POLL_S)
        finally:
            os.close(fd)
        return text.decode().strip()

    def spawn(self, argv, log=None, pass_fds=()):
        out = open(os.path.join(self.run, log), "wb") if log else subprocess.DEVNULL
        child = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, pass_fds=pass_fds,
                                 preexec_fn=_dies_with_parent)
        if log:
            out.close()
        self.children.append(child)
        return child

    def run_tool(self, argv, deadline_s=10):
        """A short command (xdotool) to its end; its output."""
        done = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=deadline_s, check=True)
        return done.stdout.decode()

    # Ending.

    def _descendants(self):
        parents = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parents.setdefault(int(fields[1]), []).append(int(entry))
        found, todo = [], [os.getpid()]
        while todo:
            for child in parents.get(todo.pop(), []):
                found.append(child)
                todo.append(child)
        return found

    def _signal_all(self, signo):
        pids = self._descendants()
        for pid in pids:
            try:
                os.kill(pid, signo)
            except ProcessLookupError:
                pass
        return pids

    def close(self):
        for child in self.children:
            if child.poll() is None:
                child.terminate()
        deadline = time.monotonic() + 5
        while self._signal_all(signal.SIGTERM) and time.monotonic() < deadline:
            self._reap()
            time.sleep(0.05)
        self._signal_all(signal.SIGKILL)
        self._reap()
        if not self.keep:
            shutil.rmtree(self.run, ignore_errors=True)

    def _reap(self):
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
