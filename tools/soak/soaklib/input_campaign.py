"""Bad input: binary files, NULs, huge files, 1 MB lines, bytes the code page does not
define, long and odd names, FIFOs and symbolic links, 10,000 files at once, broken
Config.ini values. Counts crashes, hangs, anything sent for a bad file, and the peak
memory of the bridge."""

import os
import random
import time

from . import answers, journal
from .campaign import run_queue
from .procs import wait_until
from .receipts import Receipt, write_whole
from .report import Table
from .rig import Rig

NAME = "input"
HUGE_MB = 32
MANY = 10000


def _no_keyword(data):
    """Random bytes whose lines cannot start with a command keyword."""
    out = bytearray(data)
    for i in range(len(out)):
        if i == 0 or out[i - 1] in (0x0A, 0x0D):
            out[i] = 0x01
    return bytes(out)


# Bad files: nothing of them may reach the register. Each maker returns {name: bytes},
# or creates special files itself and returns {}.
def bad_binary(folder, rng):
    return {"binary.txt": _no_keyword(bytes(rng.getrandbits(8) for _ in range(65536)))}


def bad_nuls(folder, rng):
    return {"nuls.txt": b"\x00" * 4096 + b"\r\n\x00SL/X//1/1.00/1\r\nS\x00L/X//1/1.00/1\r\n"}


def bad_huge(folder, rng):
    path = os.path.join(folder, "huge.part")
    with open(path, "wb") as f:
        block = b"\r\n" * (1 << 19)
        for _ in range(HUGE_MB):
            f.write(block)
        f.write(b"ZQ/1\r\n")
    os.rename(path, os.path.join(folder, "huge.txt"))
    return {}


def bad_long_line(folder, rng):
    return {"longline.txt": b"ZQ" + b"x" * (1 << 20) + b"\r\n"}


def bad_undefined_bytes(folder, rng):
    # 0xAA, 0xD2 and 0xFF are not defined in code page 1253.
    return {"undefined.txt": b"\xaa\xd2\xff/1\r\nS\xffL/X//1/1.00/1\r\n"}


def bad_fifo(folder, rng):
    os.mkfifo(os.path.join(folder, "fifo.txt"))
    return {}


def bad_symlink_zero(folder, rng):
    os.symlink("/dev/zero", os.path.join(folder, "zero.txt"))
    return {}


def bad_symlink_dangling(folder, rng):
    os.symlink(os.path.join(folder, "nowhere", "x.txt"), os.path.join(folder, "dangling.txt"))
    return {}


def bad_symlink_dir(folder, rng):
    target = os.path.join(os.path.dirname(folder), "adir")
    os.makedirs(target, exist_ok=True)
    os.symlink(target, os.path.join(folder, "dirlink.txt"))
    os.makedirs(os.path.join(folder, "folder.txt"), exist_ok=True)
    return {}


BAD = {
    "binary": bad_binary,
    "nuls": bad_nuls,
    "huge": bad_huge,
    "long-line": bad_long_line,
    "undefined-bytes": bad_undefined_bytes,
    "fifo": bad_fifo,
    "symlink-zero": bad_symlink_zero,
    "symlink-dangling": bad_symlink_dangling,
    "symlink-dir": bad_symlink_dir,
}


# Odd but valid files: each must be answered, each line sent once. Stems with their lines.
def odd_names(trial, rng):
    stems = ["ΑΠΟΔΕΙΞΗ 1", "with  spaces", "-dash", "semi;colon'quote\"", ".hidden",
             "x" * 200]
    return [(stem, Receipt("N", trial * 10 + i, rng)) for i, stem in enumerate(stems)]


def odd_long_name(trial, rng):
    # 246 bytes of stem: "<stem>_hhmmss.Ans" is longer than the 255 a name may have.
    return [("n" * 246, Receipt("N", trial * 10, rng))]


def odd_long_field(trial, rng):
    r = Receipt("N", trial * 10, rng)
    first = r.lines[0].split("/")
    first[1] = first[1] + "y" * (1 << 20)
    r.lines[0] = "/".join(first)
    return [(r.stem, r)]


def odd_undefined_in_text(trial, rng):
    r = Receipt("N", trial * 10, rng)
    return [(r.stem, r)]  # the undefined bytes are put into the names when written


ODD = {
    "odd-names": odd_names,
    "long-name": odd_long_name,
    "long-field": odd_long_field,
    "undefined-in-text": odd_undefined_in_text,
}


# Broken settings: the bridge may refuse to start (exit 1) or run; it must not crash or
# hang. Each takes the rig's sound Config.ini text and returns the broken one.
def _replace(key, value):
    def make(rig, text):
        lines = [line for line in text.split("\r\n") if not line.startswith(key + "=")]
        lines.insert(1, f"{key}={value}")
        return "\r\n".join(lines)
    return make


CONFIG = {
    "config-port-99999": _replace("Port", "99999"),
    "config-port-0": _replace("Port", "0"),
    "config-port-negative": _replace("Port", "-1"),
    "config-port-text": _replace("Port", "abc"),
    "config-connkind-text": _replace("ConnKind", "serial"),
    "config-host-empty": _replace("Host", ""),
    "config-watched-missing": lambda rig, text: text.replace(
        f"SourceDataPath={rig.watched}", f"SourceDataPath={rig.watched}/missing/deeper"),
    "config-answer-is-file": lambda rig, text: text.replace(
        f"AnswerPath={rig.answers}", f"AnswerPath={rig.folder}/Config.ini"),
    "config-encoding-bogus": _replace("InEncodingName", "KOI8-Z"),
    "config-decimal-7": _replace("DecimalType", "7"),
    "config-binary": lambda rig, text: bytes(range(256)) * 16,
    "config-huge-line": lambda rig, text: text + "\r\nJunk=" + "z" * (1 << 20) + "\r\n",
    "config-utf16-odd": lambda rig, text: b"\xff\xfe" + text.encode("utf-16-le") + b"\x00\xd8",
    "config-serial-missing": lambda rig, text: _replace("Host", "/dev/no-such-tty")(
        rig, _replace("ConnKind", "0")(rig, text)),
    "config-serial-baud-0": lambda rig, text: _replace("Port", "0")(
        rig, _replace("ConnKind", "0")(rig, _replace("Host", "/dev/null")(rig, text))),
    "config-directory": None,  # Config.ini is a folder
}

NAMES = list(BAD) + list(ODD) + ["many"] + list(CONFIG)


class Trial:
    def __init__(self, name, number):
        self.name = name
        self.number = number
        self.rig = None
        self.control = None
        self.valid = []  # (stem, receipt) expected to be answered
        self.control_answered = None
        self.refused_at_start = False
        self.bad_requests = 0
        self.notes = []


def write_files(folder, files):
    for name, data in files.items():
        write_whole(folder, name, data)


def one_trial(s, trial):
    rng = s.rng(NAME, trial.number)
    rig = Rig(s.bins, s.folder(f"{trial.name}-{trial.number}"), "tcp")
    trial.rig = rig
    rig.ecr.start()
    rig.write_config()
    try:
        if trial.name in CONFIG:
            config_trial(s, trial, rig, rng)
        elif trial.name == "many":
            many_trial(s, trial, rig)
        else:
            file_trial(s, trial, rig, rng)
    finally:
        if rig.bridge.proc and not rig.bridge.alive():
            rig.bridge.reap()
        rig.close()


def file_trial(s, trial, rig, rng):
    bad_names = []
    if trial.name in BAD:
        before = set(os.listdir(rig.watched))
        write_files(rig.watched, BAD[trial.name](rig.watched, rng))
        bad_names = sorted(set(os.listdir(rig.watched)) - before)
    else:
        for stem, receipt in ODD[trial.name](trial.number, rng):
            data = receipt.text().encode("cp1253")
            if trial.name == "undefined-in-text":
                data = data.replace(b"//1/", b"\xaa\xd2\xff//1/")
                receipt.lines = [line.replace("//1/", "\u00aa\u00d2\u00ff//1/", 1)
                                 for line in receipt.lines]
            write_whole(rig.watched, stem.encode("utf-8").decode("utf-8") + ".txt", data)
            trial.valid.append((stem, receipt))
    rig.bridge.start()
    # The bad files first, alone; then a sound receipt shows whether the bridge still works.
    names = bad_names + [stem + ".txt" for stem, _ in trial.valid]
    wait_until(lambda: not any(os.path.lexists(os.path.join(rig.watched, n)) for n in names),
               8 + len(names), 0.05)
    trial.control = Receipt("C", trial.number, rng)
    write_whole(rig.watched, trial.control.name, trial.control.data())
    trial.control_answered = wait_until(lambda: rig.settled(trial.control), 12, 0.05)


def many_trial(s, trial, rig):
    names = [f"m{i:05d}.txt" for i in range(MANY)]
    for name in names:
        with open(os.path.join(rig.watched, name), "wb") as f:
            f.write(b"ZQ/1\r\n")
    rig.bridge.start()
    started = time.monotonic()
    # Only these files: the bridge keeps a lock file of its own in the watched folder.
    mine = set(names)
    waiting = lambda: len(mine.intersection(os.listdir(rig.watched)))
    # A few files answered, the rest waiting: 6 s, or on a loaded machine until the first
    # answer (at most 30 s), so that a slow start is not taken for a hang.
    wait_until(lambda: time.monotonic() - started >= 6 and
               (waiting() < MANY or not rig.bridge.alive()), 30, 0.2)
    left = waiting()
    trial.notes.append(f"{MANY - left} of {MANY} answered in {time.monotonic() - started:.0f} s")
    trial.control_answered = rig.bridge.alive() and left < MANY


def config_trial(s, trial, rig, rng):
    trial.control = Receipt("C", trial.number, rng)
    write_whole(rig.watched, trial.control.name, trial.control.data())
    make = CONFIG[trial.name]
    config = os.path.join(rig.folder, "Config.ini")
    if make is None:
        os.remove(config)
        os.makedirs(config)
    else:
        rig.write_config(make(rig, rig.config_text()))
    rig.bridge.start(wait_ready=False)
    # Either it refuses at once, or it runs and answers to a stop request.
    if rig.bridge.wait_exit(3):
        code = rig.bridge.reap()
        trial.refused_at_start = True
        trial.notes.append(f"exit {code}: {rig.bridge.output(errors=True).strip()[:120]}")
    trial.control_answered = True  # the stop request decides about hangs


def run(s):
    work = [Trial(name, r * 100 + i) for r in range(s.trials)
            for i, name in enumerate(NAMES) if name not in s.exclude]
    planned = len(work)
    random.Random(s.seed).shuffle(work)
    done = run_queue(s, work, lambda trial: one_trial(s, trial))
    return evaluate(s, done, planned)


def evaluate(s, done, planned):
    table = Table(NAME, s.seed, s.known)
    c = dict(trials=0, crashes=0, hangs=0, runaways=0, sent=0, unanswered=0, doubled=0, bad=0,
             refused=0)
    peak, peak_name = 0.0, ""
    peaks = []
    for trial in sorted(done, key=lambda t: t.number):
        rig = trial.rig
        c["trials"] += 1
        bridge = rig.bridge
        c["crashes"] += len(bridge.crashes)
        for text in bridge.crashes:
            s.log(f"input: {trial.name}: crash: {text}")
        hang = 1 if bridge.stop_hangs or not trial.control_answered else 0
        if hang:
            s.log(f"input: {trial.name}: hang")
        c["hangs"] += hang
        c["runaways"] += bridge.memory_runaways
        peaks.append((bridge.peak_mb, trial.name))
        if bridge.peak_mb > peak:
            peak, peak_name = bridge.peak_mb, trial.name
        c["refused"] += 1 if trial.refused_at_start else 0
        for note in trial.notes:
            s.log(f"input: {trial.name}: {note}")
        if trial.name in CONFIG:
            continue
        execs = rig.executions()
        known = list(trial.control.tags) if trial.control else []
        for _, receipt in trial.valid:
            known += receipt.tags
        stray = journal.untagged_requests(execs, known)
        if stray:
            s.log(f"input: {trial.name}: {len(stray)} requests sent for a bad file")
        c["sent"] += len(stray)
        for stem, receipt in trial.valid:
            counts = journal.TagCounts(execs, receipt.tags)
            outcome = answers.FileOutcome(rig.answers, stem, receipt.lines)
            if not outcome.whole():
                c["unanswered"] += 1
                s.log(f"input: {trial.name}: {stem[:40]!r} not answered")
            c["doubled"] += counts.doubled(receipt.tags)
            c["bad"] += outcome.bad()
    table.add("trials (inputs)", c["trials"])
    table.add("crashes", c["crashes"], True)
    table.add("hangs (inputs after which the bridge was stuck or did not stop in 10 s)",
              c["hangs"], True)
    table.add("bridges stopped at the 1.5 GB memory guard", c["runaways"], True)
    table.add("requests sent for a bad file", c["sent"], True)
    table.add("valid odd files never answered", c["unanswered"], True)
    table.add("lines of valid odd files sent twice", c["doubled"], True)
    table.add("partial or empty answer files", c["bad"], True)
    table.add("broken settings refused at start", c["refused"])
    table.add(f"peak memory of the bridge, MB ({peak_name})", round(peak, 1))
    top = sorted(peaks, reverse=True)[:4]
    if top:
        table.note("Largest peak memory (MB, the Linux build with sanitizers): " +
                   ", ".join(f"{name} {mb:.0f}" for mb, name in top) + ".")
    excluded = [n for n in NAMES if n in s.exclude]
    if excluded:
        table.note("Left out of this run: " + ", ".join(excluded) + ".")
    if c["trials"] < planned:
        table.note(f"Only {c['trials']} of {planned} trials ran within the time limit.")
    return table
