"""Command line: which campaigns, how many trials, which seed; the exit code says whether
every count that must be 0 is 0."""

import argparse
import os
import shutil
import sys
import tempfile
import time

from . import faults, input_campaign, kill, writers
from .campaign import Settings

CAMPAIGNS = {
    "kill": (kill, 500),
    "writers": (writers, 200),
    "faults": (faults, 20),
    "input": (input_campaign, 1),
}


class Binaries:
    def __init__(self, folder):
        self.meridox = os.path.join(folder, "meridox")
        self.ecrsim = os.path.join(folder, "ecrsim")
        for path in (self.meridox, self.ecrsim):
            if not os.access(path, os.X_OK):
                raise SystemExit(f"soak: {path} not found; build first (scripts/build.sh linux)")


def parse(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    p = argparse.ArgumentParser(
        prog="soak", description="Reliability campaigns against `meridox run` and ecrsim "
        "(127.0.0.1 and a pty only). Each campaign prints one table and the run exits 1 "
        "when a count that must be 0 is not.")
    p.add_argument("--campaign", default="all",
                   help="kill, writers, faults, input, or a comma-separated list (default all)")
    p.add_argument("--trials", type=int, default=None,
                   help="trials per campaign (faults: per fault kind; input: rounds over the "
                   "inputs); default kill 500, writers 200, faults 20, input 1")
    p.add_argument("--seed", type=int, default=17, help="seed of every random choice (17)")
    p.add_argument("--lanes", type=int, default=4,
                   help="program folders worked side by side (default 4)")
    p.add_argument("--bin", default=os.path.join(root, "build", "linux", "bin"),
                   help="folder of meridox and ecrsim (default build/linux/bin)")
    p.add_argument("--work", default=None, help="working folder (default: a new temporary one)")
    p.add_argument("--keep", action="store_true", help="keep the working folder")
    p.add_argument("--time-limit", type=float, default=3600,
                   help="seconds per campaign after which no new trial starts (3600)")
    p.add_argument("--exclude", default="",
                   help="comma-separated faults or inputs to leave out (see --list)")
    p.add_argument("--known", action="append", default=[],
                   help="a count (its label in the table) that shows a known fault not yet "
                   "mended: shown and marked, but not failing the run; may be repeated")
    p.add_argument("--list", action="store_true", help="list the faults and inputs")
    p.add_argument("--out", default=None, help="also append the tables to this file")
    return p.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    if args.list:
        print("writers: " + ", ".join(writers.KINDS))
        print("faults: " + ", ".join(faults.KINDS))
        print("inputs: " + ", ".join(input_campaign.NAMES))
        return 0
    names = list(CAMPAIGNS) if args.campaign == "all" else args.campaign.split(",")
    for name in names:
        if name not in CAMPAIGNS:
            raise SystemExit(f"soak: unknown campaign {name}")
    bins = Binaries(args.bin)
    work = args.work or tempfile.mkdtemp(prefix="meridox-soak-")
    os.makedirs(work, exist_ok=True)
    exclude = {x for x in args.exclude.split(",") if x}
    started = time.monotonic()

    def log(text):
        print(f"[{time.monotonic() - started:7.1f}s] {text}", file=sys.stderr, flush=True)

    failed = []
    try:
        for name in names:
            module, default = CAMPAIGNS[name]
            trials = args.trials if args.trials is not None else default
            settings = Settings(bins, os.path.join(work, name), args.seed, trials, args.lanes,
                                args.time_limit, exclude, log, args.known)
            log(f"{name}: {trials} trials")
            begun = time.monotonic()
            table = module.run(settings)
            table.note(f"Ran {time.monotonic() - begun:.0f} s.")
            text = table.render()
            print(text, flush=True)
            if args.out:
                with open(args.out, "a", encoding="utf-8") as f:
                    f.write(text + "\n")
            if table.failures():
                failed.append(name)
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
        elif args.keep:
            log(f"working folder kept: {work}")
    if failed:
        print("soak: counts that must be 0 are not in: " + ", ".join(failed), flush=True)
        return 1
    return 0
