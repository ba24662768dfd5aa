"""The two programs under test, started and stopped by process id only."""

import os
import re
import signal
import subprocess
import threading
import time

SANITIZER = re.compile(rb"(ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:)")


def wait_until(predicate, seconds, step=0.02):
    """Polls predicate until it is true or the time is up; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def memory_mb(pid):
    """(resident, peak resident) memory of the process in MiB, from one read of its
    /proc status; zeros when it is gone."""
    found = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    found[key] = int(rest.split()[0]) / 1024.0
    except OSError:
        pass
    return found.get("VmRSS", 0.0), found.get("VmHWM", 0.0)


class Ecrsim:
    """ecrsim on 127.0.0.1 TCP or on a pty, with its journal in a file."""

    def __init__(self, binary, folder, transport="tcp", rules=None, port=0):
        self.binary = binary
        self.folder = folder
        self.transport = transport
        self.rules = rules
        self.port = port
        self.device = None
        self.journal = os.path.join(folder, "ecr.jsonl")
        self.proc = None
        self.starts = 0

    def start(self):
        self.starts += 1
        out = os.path.join(self.folder, f"ecrsim-{self.starts}.out")
        args = [self.binary]
        if self.transport == "tcp":
            args += ["--tcp", str(self.port)]
        else:
            args += ["--pty"]
        args += ["--journal", self.journal, "--paper", os.path.join(self.folder, "paper.txt")]
        if self.rules is not None:
            path = os.path.join(self.folder, "rules.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.rules)
            args += ["--rules", path]
        with open(out, "wb") as sink:
            self.proc = subprocess.Popen(args, stdout=sink, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL)

        def announced():
            try:
                with open(out, "rb") as f:
                    text = f.read().decode("utf-8", "replace")
            except OSError:
                return None
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", text)
            if m:
                return ("tcp", int(m.group(1)))
            m = re.search(r"serial line at (/dev/\S+?),", text)
            if m:
                return ("pty", m.group(1))
            return None

        found = wait_until(announced, 10)
        if not found:
            self.kill()
            raise RuntimeError(f"ecrsim did not start (see {out})")
        if found[0] == "tcp":
            self.port = found[1]
        else:
            self.device = found[1]

    def kill(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.kill()


class Bridge:
    """`meridox run --home DIR`, restartable on the same program folder.

    Keeps what went wrong with the processes it ran: crashes (an exit nobody asked for,
    or a sanitizer report), stops that did not finish in time, and the peak memory."""

    def __init__(self, binary, home, memory_guard_mb=1536):
        self.binary = binary
        self.home = home
        self.proc = None
        self.starts = 0
        self.crashes = []  # texts
        self.stop_hangs = 0
        self.memory_runaways = 0
        self.peak_mb = 0.0
        self.memory_guard_mb = memory_guard_mb
        self._guard = None
        self._guard_stop = threading.Event()
        self._expected_exit = False
        self._outputs = []

    def start(self, wait_ready=True):
        self.starts += 1
        out = os.path.join(self.home, f"bridge-{self.starts}.out")
        err = os.path.join(self.home, f"bridge-{self.starts}.err")
        self._outputs.append((out, err))
        env = dict(os.environ)
        # A sanitizer report must end the process so that it is seen as a crash.
        env.setdefault("ASAN_OPTIONS", "abort_on_error=0:halt_on_error=1")
        with open(out, "wb") as o, open(err, "wb") as e:
            self.proc = subprocess.Popen([self.binary, "run", "--home", self.home], stdout=o,
                                         stderr=e, stdin=subprocess.DEVNULL, env=env)
        self._expected_exit = False
        self._guard_stop = threading.Event()
        self._guard = threading.Thread(target=self._watch_memory, args=(self.proc,), daemon=True)
        self._guard.start()
        if wait_ready:
            wait_until(lambda: self.output().find("watching") >= 0 or not self.alive(), 10)

    def _watch_memory(self, proc):
        while not self._guard_stop.wait(0.05):
            if proc.poll() is not None:
                return
            rss, peak = memory_mb(proc.pid)
            self.peak_mb = max(self.peak_mb, peak)
            if rss > self.memory_guard_mb:
                self.memory_runaways += 1
                self._expected_exit = True
                try:
                    os.kill(proc.pid, signal.SIGKILL)
                except OSError:
                    pass
                return

    def output(self, errors=False):
        """What the current process wrote to its standard output, or with errors to its
        standard error (where a refusal says why)."""
        if not self._outputs:
            return ""
        try:
            with open(self._outputs[-1][1 if errors else 0], "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def _finish(self, how):
        """Records the end of the current process: crash when it ended unasked."""
        self._guard_stop.set()
        if self._guard:
            self._guard.join(2)
        code = self.proc.returncode
        out, err = self._outputs[-1]
        try:
            with open(err, "rb") as f:
                errors = f.read()
        except OSError:
            errors = b""
        if SANITIZER.search(errors):
            self.crashes.append(f"{err}: sanitizer report")
        elif how == "unasked":
            self.crashes.append(f"{err}: exited by itself with {code}")
        elif how == "term" and code not in (0,):
            self.crashes.append(f"{err}: stop request ended with {code}")

    def kill9(self):
        """kill -9, its peak memory noted first."""
        if not self.proc:
            return
        if self.proc.poll() is None:
            self.peak_mb = max(self.peak_mb, memory_mb(self.proc.pid)[1])
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
            self._finish("kill")
        else:
            self.check_exit()

    def reap(self, allowed_codes=(0, 1, 2)):
        """The process ended by itself (a refusal at start): a crash only when it died by a
        signal, with a sanitizer report, or with another exit code. Returns the code."""
        if not self.proc or self.proc.poll() is None:
            return None
        code = self.proc.returncode
        if not self._guard_stop.is_set():
            self._finish("kill" if self._expected_exit or code in allowed_codes else "unasked")
        return code

    def check_exit(self):
        """After the process ended on its own: a crash unless we ended it."""
        self.reap(allowed_codes=())

    def wait_exit(self, seconds):
        """Whether the process ends within the time (by itself or by the memory guard)."""
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return False
        return True

    def stop(self, seconds=10):
        """SIGTERM, as the service manager stops it; a stop not done in time is a hang."""
        if not self.proc:
            return True
        if self.proc.poll() is not None:
            self.check_exit()
            return True
        self.peak_mb = max(self.peak_mb, memory_mb(self.proc.pid)[1])
        os.kill(self.proc.pid, signal.SIGTERM)
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.stop_hangs += 1
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
            self._finish("kill")
            return False
        self._finish("term")
        return True
