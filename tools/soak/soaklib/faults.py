"""ECR faults at a random line of a receipt: no answer, a late answer beyond the link's
time-out, split and garbage answers, bad header sum, bad CRC, wrong packet number, a
closed connection, the simulator killed and restarted. Counts lines doubled, lines lost
behind an OK answer, and failure answers whose message does not say what failed."""

import random
import subprocess
import threading
import time

from . import answers, journal
from .campaign import run_queue
from .procs import wait_until
from .receipts import Receipt
from .report import Table
from .rig import Rig

NAME = "faults"
KINDS = ["noanswer", "late", "split", "garbage", "badsum", "badcrc", "wrongpack", "othercode",
         "close", "ecrkill"]
# Rules that not every simulator build knows: used when its --help names them.
OPTIONAL = ("othercode",)
TCP_ONLY = ("close", "ecrkill")
# Beyond the link's wait for one attempt: 5000 ms on a serial line; over TCP 500 polls of
# 10 ms plus a 2 ms pause each, about 6 to 6.5 s.
LATE_MS = (7500, 9000)


def rule_for(kind, nth, rng):
    if kind == "noanswer":
        return f"noanswer cmd=10004 nth={nth}\n"
    if kind == "late":
        return f"delay cmd=10004 nth={nth} ms={rng.randint(*LATE_MS)}\n"
    if kind == "split":
        return f"split cmd=10004 nth={nth} chunk={rng.randint(1, 6)} ms={rng.randint(1, 30)}\n"
    if kind == "garbage":
        noise = "".join(f"{rng.randint(0, 255):02X}" for _ in range(rng.randint(1, 12)))
        return f"garbage cmd=10004 nth={nth} bytes={noise} ms={rng.randint(0, 30)}\n"
    if kind == "othercode":
        return f"othercode cmd=10004 nth={nth} code=E000\n"
    if kind in ("badsum", "badcrc", "wrongpack", "close"):
        return f"{kind} cmd=10004 nth={nth}\n"
    return None  # ecrkill: done by the harness


class Trial:
    def __init__(self, kind, j, s):
        self.kind = kind
        self.number = KINDS.index(kind) * 1000 + j
        rng = s.rng(NAME, self.number)
        self.receipt = Receipt("F", self.number, rng)
        # Every line of a receipt (sales and the payment) is a request of command 10004.
        self.nth = rng.randint(1, len(self.receipt.lines))
        self.rules = rule_for(kind, self.nth, rng)
        self.transport = "tcp" if kind in TCP_ONLY or j % 2 == 0 else "pty"
        self.kill_after = rng.uniform(0.0, 0.015)
        self.down_for = rng.uniform(0.2, 1.0)
        self.finished = False
        self.rig = None


def kill_ecr_at(rig, trial):
    """Kills the simulator when the chosen line reaches it and starts it on the same port."""
    def seen():
        n = 0
        for e in rig.tail.poll():
            if e.get("dir") == "in" and e.get("id") == 10004:
                n += 1
        return n >= trial.nth

    if wait_until(seen, 30, 0.002):
        time.sleep(trial.kill_after)
        rig.ecr.kill()
        time.sleep(trial.down_for)
        rig.ecr.start()


def one_trial(s, trial):
    rig = Rig(s.bins, s.folder(f"{trial.kind}-{trial.number}"), trial.transport, trial.rules)
    trial.rig = rig
    rig.ecr.start()
    rig.write_config()
    with open(rig.command_path(trial.receipt.name), "wb") as f:
        f.write(trial.receipt.data())
    killer = None
    if trial.kind == "ecrkill":
        killer = threading.Thread(target=kill_ecr_at, args=(rig, trial), daemon=True)
        killer.start()
    try:
        rig.bridge.start()
        trial.finished = wait_until(lambda: rig.settled(trial.receipt), 45, 0.05)
        if killer:
            killer.join(35)
    finally:
        rig.close()


def known_rules(s):
    """The optional rules this ecrsim knows, from its --help."""
    try:
        text = subprocess.run([s.bins.ecrsim, "--help"], capture_output=True, timeout=10,
                              check=False).stdout.decode("utf-8", "replace")
    except (OSError, subprocess.TimeoutExpired):
        text = ""
    return {k for k in OPTIONAL if f"\n  {k} " in text}


def run(s):
    known = known_rules(s)
    unknown = [k for k in OPTIONAL if k not in known and k not in s.exclude]
    if unknown:
        s.log("faults: this ecrsim has no rule " + ", ".join(unknown))
    work = [Trial(kind, j, s) for j in range(s.trials) for kind in KINDS
            if kind not in s.exclude and (kind not in OPTIONAL or kind in known)]
    random.Random(s.seed).shuffle(work)  # slow kinds spread over the lanes
    planned = len(work)
    done = run_queue(s, work, lambda trial: one_trial(s, trial))
    table = evaluate(s, done, planned)
    if unknown:
        table.note("Not run, this ecrsim has no such rule: " + ", ".join(unknown) + ".")
    return table


def evaluate(s, done, planned):
    table = Table(NAME, s.seed, s.known)
    c = dict(trials=0, distinct=0, retry=0, lost=0, unnamed=0, never=0, bad=0, crashes=0,
             hangs=0, ok=0, failed=0, done_failed=0)
    per_kind = {}
    for trial in done:
        rig = trial.rig
        c["trials"] += 1
        k = per_kind.setdefault(trial.kind, dict(n=0, ok=0, failed=0, retry=0, bad=0))
        k["n"] += 1
        tags = trial.receipt.tags
        counts = journal.TagCounts(rig.executions(), tags)
        outcome = answers.FileOutcome(rig.answers, trial.receipt.stem, trial.receipt.lines)
        c["distinct"] += counts.doubled_distinct(tags)
        c["retry"] += counts.doubled_by_retry(tags)
        k["retry"] += counts.doubled_by_retry(tags)
        if outcome.ok():
            c["ok"] += 1
            k["ok"] += 1
            missing = counts.missing(tags)
            c["lost"] += missing
            k["bad"] += missing
        for message in outcome.messages():
            c["failed"] += 1
            k["failed"] += 1
            if not answers.names_failure(message):
                c["unnamed"] += 1
                k["bad"] += 1
                s.log(f"faults: {trial.kind} answered {message!r}")
        c["never"] += 0 if outcome.whole() else 1
        if outcome.messages() and not outcome.ok() and counts.missing(tags) == 0:
            c["done_failed"] += 1
        c["bad"] += outcome.bad()
        c["hangs"] += 0 if trial.finished else 1
        c["hangs"] += rig.bridge.stop_hangs
        c["crashes"] += len(rig.bridge.crashes)
        for text in rig.bridge.crashes:
            s.log(f"faults: crash: {text}")
    table.add("trials (faults)", c["trials"])
    table.add("lines doubled (distinct requests)", c["distinct"], True)
    table.add("lines lost behind an OK answer", c["lost"], True)
    table.add("answers whose message does not name the failure", c["unnamed"], True)
    table.add("files never answered", c["never"], True)
    table.add("partial or empty answer files", c["bad"], True)
    table.add("crashes", c["crashes"], True)
    table.add("hangs", c["hangs"], True)
    table.add("lines sold twice by the link's retry of the same frame", c["retry"])
    table.add("files answered OK", c["ok"])
    table.add("files answered with a failure", c["failed"])
    table.add("of these, every line of the file reached the register", c["done_failed"])
    for kind in KINDS:
        if kind in per_kind:
            k = per_kind[kind]
            table.add(f"{kind}: trials / OK / failed / retry doubles",
                      f"{k['n']} / {k['ok']} / {k['failed']} / {k['retry']}")
    excluded = [k for k in KINDS if k in s.exclude]
    if excluded:
        table.note("Left out of this run: " + ", ".join(excluded) + ".")
    if c["trials"] < planned:
        table.note(f"Only {c['trials']} of {planned} trials ran within the time limit.")
    table.note("A line sold twice by the link's retry: the answer was lost or late, the link "
               "sent the same frame again, and a register that does not recognise a repeated "
               "frame sells it again (ecrsim without --dedupe-retries).")
    return table
