"""What every campaign shares: its settings, lanes run side by side, time bounds."""

import os
import random
import threading
import time


class Settings:
    def __init__(self, bins, work, seed, trials, lanes, time_limit, exclude, log, known=()):
        self.bins = bins
        self.work = work
        self.seed = seed
        self.trials = trials
        self.lanes = lanes
        self.time_limit = time_limit
        self.exclude = exclude
        self.log = log
        self.known = known
        self.deadline = time.monotonic() + time_limit

    def rng(self, campaign, trial):
        return random.Random(f"{self.seed}/{campaign}/{trial}")

    def out_of_time(self):
        return time.monotonic() >= self.deadline

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path


def run_lanes(count, body):
    """Runs body(lane) for lanes 0..count-1 side by side; re-raises the first error."""
    errors = []

    def guarded(lane):
        try:
            body(lane)
        except BaseException as e:  # reported by the caller, after the other lanes end
            errors.append(e)

    threads = [threading.Thread(target=guarded, args=(k,), daemon=True) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def run_queue(s, work, body):
    """Runs body(item) for the items of work on up to s.lanes lanes side by side, each lane
    taking the next item from the end, until the work or the time is used up; returns the
    items done."""
    work = list(work)
    lock = threading.Lock()
    done = []

    def lane_body(_):
        while not s.out_of_time():
            with lock:
                if not work:
                    return
                item = work.pop()
            body(item)
            with lock:
                done.append(item)

    run_lanes(max(1, min(s.lanes, len(work))), lane_body)
    return done
