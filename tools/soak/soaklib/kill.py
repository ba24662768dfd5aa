"""kill -9 of the bridge at random moments inside multi-line receipts, restart on the same
program folder, until every file is answered."""

import os
import time

from . import answers, journal
from .campaign import run_lanes
from .procs import wait_until
from .receipts import Receipt, write_whole
from .report import Table
from .rig import Rig

NAME = "kill"
PHASES = ["before the first line", "between the first and the last line",
          "after the last line, before the answer", "after the answer, before the deletion",
          "after the deletion"]


class Trial:
    def __init__(self, number, receipt):
        self.number = number
        self.receipt = receipt
        self.picked_up = False
        self.kill_time = None
        self.answer_at_kill = False
        self.file_at_kill = True
        self.finished = False  # answered and deleted after the restart


def lane_setup(lane):
    """Half the lanes over a pty, half over TCP; every other pair with a slow ECR, whose
    status answers take 20 ms (within the 50 ms the status query waits) and sale answers
    10 ms, so that kills also land in the status checks and while an answer is awaited."""
    transport = "tcp" if lane % 2 == 0 else "pty"
    slow = (lane // 2) % 2 == 1
    rules = ("delay cmd=20000 ms=20 times=forever\ndelay cmd=10004 ms=10 times=forever\n"
             if slow else None)
    return transport, rules


def run(s):
    trials = s.trials
    lanes = max(1, min(s.lanes, trials))
    results = [None] * lanes

    def lane_body(lane):
        transport, rules = lane_setup(lane)
        rig = Rig(s.bins, s.folder(f"kill-{lane}"), transport, rules)
        rig.start()
        done = []
        try:
            span = calibrate(rig, s, lane)
            for number in range(lane, trials, lanes):
                if s.out_of_time():
                    break
                done.append(one_trial(rig, s, number, span))
        finally:
            rig.close()
        results[lane] = (rig, done, span)

    run_lanes(lanes, lane_body)
    return evaluate(s, results, trials)


def calibrate(rig, s, lane):
    """How long a file takes from its status query to its deletion, uninterrupted."""
    spans = []
    for j in range(3):
        receipt = Receipt("Q", lane * 10 + j, s.rng("calibrate", lane * 10 + j))
        mark = len(rig.tail.poll())
        write_whole(rig.watched, receipt.name, receipt.data())
        path = rig.command_path(receipt.name)
        if not wait_until(lambda: _status_after(rig, mark), 15, 0.002):
            continue
        start = time.time()
        if wait_until(lambda: not os.path.exists(path), 15, 0.002) and j > 0:
            spans.append(time.time() - start)
    # The first file also opens the connection: not typical.
    # At least 15 ms: the harness sees the status check a few ms late, and a kill must be
    # able to land after the answer too.
    span = max(max(spans) if spans else 0.2, 0.015)
    s.log(f"kill lane {lane}: {rig.ecr.transport}, a file takes {span * 1000:.0f} ms")
    return span


def _status_after(rig, mark):
    """Time of the first request after journal entry `mark` (the status check of a pass)."""
    for e in rig.tail.poll()[mark:]:
        if e.get("dir") == "in":
            return e["t"]
    return None


def one_trial(rig, s, number, span):
    rng = s.rng(NAME, number)
    receipt = Receipt("K", number, rng)
    trial = Trial(number, receipt)
    path = rig.command_path(receipt.name)
    mark = len(rig.tail.poll())
    write_whole(rig.watched, receipt.name, receipt.data())
    offset = rng.uniform(0.0, span * 1.1)
    trial.picked_up = bool(wait_until(lambda: _status_after(rig, mark), 10, 0.002))
    if trial.picked_up:
        time.sleep(offset)
        trial.kill_time = time.time()
        rig.bridge.kill9()
        trial.file_at_kill = os.path.exists(path)
        trial.answer_at_kill = bool(answers.find(rig.answers, receipt.stem))
        rig.bridge.start()
    trial.finished = wait_until(lambda: rig.settled(receipt), 25, 0.02)
    if not rig.bridge.alive():
        rig.bridge.check_exit()
        rig.bridge.start()
    return trial


def phase_of(trial, counts):
    if not trial.file_at_kill:
        return PHASES[4]
    if trial.answer_at_kill:
        return PHASES[3]
    sent = sum(1 for t in trial.receipt.tags
               if t in counts.first_time and counts.first_time[t] < trial.kill_time)
    if sent == 0:
        return PHASES[0]
    if sent < len(trial.receipt.tags):
        return PHASES[1]
    return PHASES[2]


def evaluate(s, results, planned):
    table = Table(NAME, s.seed, s.known)
    c = dict(trials=0, doubled=0, missing_ok=0, twice=0, never=0, bad=0, crashes=0, hangs=0,
             under=0, ok=0, interrupted=0, strays=0)
    phases = {p: 0 for p in PHASES}
    spans = []
    for rig, done, span in results:
        spans.append(f"{rig.ecr.transport} {span * 1000:.0f} ms")
        execs = rig.executions()
        for trial in done:
            c["trials"] += 1
            tags = trial.receipt.tags
            counts = journal.TagCounts(execs, tags)
            outcome = answers.FileOutcome(rig.answers, trial.receipt.stem, trial.receipt.lines)
            c["doubled"] += counts.doubled(tags)
            c["twice"] += 1 if outcome.whole() > 1 else 0
            c["never"] += 1 if not outcome.whole() else 0
            c["bad"] += outcome.bad()
            if outcome.ok():
                c["ok"] += 1
                c["missing_ok"] += counts.missing(tags)
            if not trial.picked_up or not trial.finished:
                c["hangs"] += 1
            for message in outcome.messages():
                lines = answers.interrupted_lines(message)
                if lines is None:
                    continue
                c["interrupted"] += 1
                reached = [i + 1 for i, t in enumerate(tags) if counts.total[t] > 0]
                if reached and max(reached) > max(lines):
                    c["under"] += 1
            if trial.kill_time is not None:
                phases[phase_of(trial, counts)] += 1
        c["crashes"] += len(rig.bridge.crashes)
        for text in rig.bridge.crashes:
            s.log(f"kill: crash: {text}")
        stray = answers.strays(rig.answers)
        c["strays"] += len(stray)
        for path in stray:
            s.log(f"kill: not an answer: {path}")
    table.add("trials (kill -9, restart)", c["trials"])
    table.add("lines the ECR received more than once", c["doubled"], True)
    table.add("lines missing behind an OK answer", c["missing_ok"], True)
    table.add("files answered twice", c["twice"], True)
    table.add("files never answered", c["never"], True)
    table.add("partial or empty answer files", c["bad"], True)
    table.add("crashes", c["crashes"], True)
    table.add("hangs (not picked up or not answered in 25 s)", c["hangs"], True)
    table.add("other files left in the answer folders", c["strays"])
    table.add("files answered OK", c["ok"])
    table.add("answers 'Processing Interrupted'", c["interrupted"])
    table.add("of these, naming fewer lines than reached the ECR", c["under"])
    for p in PHASES:
        table.add(f"kills landed {p}", phases[p])
    if c["trials"] < planned:
        table.note(f"Only {c['trials']} of {planned} trials ran within the time limit.")
    table.note("Lanes (time from a file's status check to its deletion): " + ", ".join(spans))
    return table
