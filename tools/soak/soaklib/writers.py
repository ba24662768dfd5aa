"""POS writers that take their time: a file held open and written in bursts, one line at
a time, created empty and written later, and written under another name then renamed.
Counts files taken before their writer was done, and lines lost or doubled."""

import os
import threading
import time

from . import answers, journal
from .campaign import run_lanes
from .procs import wait_until
from .receipts import Receipt
from .report import Table
from .rig import Rig

NAME = "writers"
KINDS = ["bursts", "line-by-line", "create-then-write", "write-then-rename"]
BATCH = 8


class Writer:
    def __init__(self, number, kind, rng, folder):
        self.number = number
        self.kind = kind
        self.receipt = Receipt("W", number, rng)
        self.path = os.path.join(folder, self.receipt.name)
        # Starts spread over a whole period of the bridge's folder check (3 s), so that a
        # batch does not keep step with it.
        self.start_delay = rng.uniform(0.0, 3.0)
        self.pause = rng.uniform(1.5, 5.0)
        self.line_pauses = [rng.uniform(0.2, 0.8) for _ in self.receipt.lines]
        self.done_time = None
        self.error = None

    def run(self):
        try:
            time.sleep(self.start_delay)
            lines = [line.encode("ascii") + b"\r\n" for line in self.receipt.lines]
            if self.kind == "write-then-rename":
                temp = self.path[:-4] + ".tmp"
                with open(temp, "wb") as f:
                    f.write(b"".join(lines))
                self.done_time = time.time()
                os.rename(temp, self.path)
            else:
                # Unbuffered: every write reaches the file at once, as a POS's flush would.
                fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                try:
                    if self.kind == "bursts":
                        half = len(lines) // 2
                        os.write(fd, b"".join(lines[:half]))
                        time.sleep(self.pause)
                        os.write(fd, b"".join(lines[half:]))
                    elif self.kind == "line-by-line":
                        for line, pause in zip(lines, self.line_pauses):
                            os.write(fd, line)
                            time.sleep(pause)
                    else:
                        time.sleep(self.pause)
                        os.write(fd, b"".join(lines))
                finally:
                    # Stamped as the close begins: once it is done, this thread may wait
                    # milliseconds for the interpreter's lock while the bridge, woken by
                    # the close, has already taken the file (seen: 3 ms under load).
                    self.done_time = time.time()
                    os.close(fd)
        except OSError as e:
            self.error = str(e)
            self.done_time = time.time()


def run(s):
    trials = s.trials
    kinds = [k for k in KINDS if k not in s.exclude] or KINDS
    lanes = max(1, min(s.lanes, (trials + BATCH - 1) // BATCH))
    results = [None] * lanes

    def lane_body(lane):
        transport = "tcp" if lane % 2 == 0 else "pty"
        rig = Rig(s.bins, s.folder(f"writers-{lane}"), transport)
        rig.start()
        done = []
        hangs = 0
        try:
            numbers = list(range(lane, trials, lanes))
            for first in range(0, len(numbers), BATCH):
                if s.out_of_time():
                    break
                batch = [Writer(n, kinds[(n // lanes) % len(kinds)], s.rng(NAME, n),
                                rig.watched)
                         for n in numbers[first:first + BATCH]]
                threads = [threading.Thread(target=w.run, daemon=True) for w in batch]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(30)
                # Every file answered and gone; a pass handles one file per 0.5 s or so.
                settled = lambda: all(rig.settled(w.receipt) for w in batch)
                if not wait_until(settled, 25 + len(batch), 0.05):
                    hangs += sum(1 for w in batch if os.path.exists(w.path))
                for w in batch:  # what was not taken must not spill into the next batch
                    if os.path.exists(w.path):
                        os.remove(w.path)
                if not rig.bridge.alive():
                    rig.bridge.check_exit()
                    rig.bridge.start()
                done.extend(batch)
        finally:
            rig.close()
        results[lane] = (rig, done, hangs)

    run_lanes(lanes, lane_body)
    return evaluate(s, results, trials)


def evaluate(s, results, planned):
    table = Table(NAME, s.seed, s.known)
    per_kind = {k: [0, 0] for k in KINDS}  # writers, taken early
    c = dict(trials=0, early=0, lost=0, doubled=0, never=0, bad=0, crashes=0, hangs=0,
             errors=0)
    for rig, done, hangs in results:
        execs = rig.executions()
        c["hangs"] += hangs
        c["crashes"] += len(rig.bridge.crashes)
        for text in rig.bridge.crashes:
            s.log(f"writers: crash: {text}")
        for w in done:
            c["trials"] += 1
            per_kind[w.kind][0] += 1
            if w.error:
                c["errors"] += 1
            tags = w.receipt.tags
            counts = journal.TagCounts(execs, tags)
            outcome = answers.FileOutcome(rig.answers, w.receipt.stem, w.receipt.lines)
            first_answer = min((os.path.getmtime(p) for p in outcome.paths), default=None)
            first_line = min(counts.first_time.values(), default=None)
            taken = min(t for t in (first_answer, first_line) if t is not None) \
                if (first_answer or first_line) else None
            # Journal stamps have millisecond steps: a line sent in the same millisecond as
            # the close is not early.
            if taken is not None and w.done_time is not None and taken < w.done_time - 0.002:
                c["early"] += 1
                per_kind[w.kind][1] += 1
                s.log(f"writers: {w.receipt.name} ({w.kind}) taken {w.done_time - taken:.4f} s "
                      f"before its writer was done")
            c["lost"] += counts.missing(tags)
            c["doubled"] += counts.doubled(tags)
            c["never"] += 0 if outcome.whole() else 1
            c["bad"] += outcome.bad()
    table.add("trials (writers)", c["trials"])
    table.add("files taken before their writer was done", c["early"], True)
    table.add("lines lost", c["lost"], True)
    table.add("lines doubled", c["doubled"], True)
    table.add("files never answered", c["never"], True)
    table.add("partial or empty answer files", c["bad"], True)
    table.add("crashes", c["crashes"], True)
    table.add("hangs (file left in the folder)", c["hangs"], True)
    table.add("writer errors (harness)", c["errors"])
    for k in [k for k in KINDS if per_kind[k][0]]:
        table.add(f"{k}: writers / taken early", f"{per_kind[k][0]} / {per_kind[k][1]}")
    excluded = [k for k in KINDS if k in s.exclude]
    if excluded:
        table.note("Left out of this run: " + ", ".join(excluded) + ".")
    if c["trials"] < planned:
        table.note(f"Only {c['trials']} of {planned} writers ran within the time limit.")
    return table
