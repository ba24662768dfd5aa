"""Reading ecrsim's JSON Lines journal and counting what the register executed.

A request counts as executed when the simulator heard it (no noanswer or close fault hit
it) and did not refuse it. A repeated frame is counted as a second execution whether or
not the simulator's repeated-frame filter answered it without selling: a register that
sells twice is what the count must show.
"""

import json
import time

STATUS_QUERY = 20000
DRAIN_READS = (20002, 10009)
SESSION = (10000, 10001)  # connect and disconnect: the link's, not a file's


def parse_time(stamp):
    """'2026-12-12T19:30:55.515' (local time) to seconds since the epoch."""
    whole, _, millis = stamp.partition(".")
    return time.mktime(time.strptime(whole, "%Y-%m-%dT%H:%M:%S")) + int(millis or 0) / 1000.0


class JournalTail:
    """Follows a journal file as the simulator appends to it (also across restarts)."""

    def __init__(self, path):
        self.path = path
        self.entries = []
        self._offset = 0
        self._rest = b""

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return self.entries
        self._offset += len(data)
        data = self._rest + data
        lines = data.split(b"\n")
        self._rest = lines.pop()
        for line in lines:
            if not line.strip():
                continue
            try:
                entry = json.loads(line.decode("utf-8", "replace"))
            except ValueError:
                continue
            entry["t"] = parse_time(entry.get("time", "1970-01-01T02:00:00.000"))
            self.entries.append(entry)
        return self.entries


class Execution:
    """One request the register acted on."""

    def __init__(self, index, entry, repeat):
        self.index = index
        self.entry = entry
        self.time = entry["t"]
        self.command = entry.get("id", 0)
        self.payload = entry.get("payload", "")
        # The same frame as the request just before it: the link's retry of one exchange.
        self.repeat = repeat


def executions(entries):
    """Every request the register acted on, in journal order."""
    result = []
    previous = None
    count = len(entries)
    for i, e in enumerate(entries):
        kind = e.get("dir")
        if kind == "event" and e.get("meaning", "").startswith("connection opened"):
            previous = None
            continue
        if kind != "in":
            continue
        key = (e.get("code"), e.get("packet"), e.get("ecr"), e.get("payload"))
        heard, refused = True, False
        for later in entries[i + 1 : count]:
            if later.get("dir") == "in":
                break
            meaning = later.get("meaning", "")
            if later.get("dir") == "event" and (
                meaning.startswith("fault noanswer") or meaning.startswith("fault close")
            ):
                heard = False
                break
            if later.get("dir") == "out" and later.get("code") == "0x800D":
                refused = True
                break
            if later.get("dir") == "out" and later.get("packet") == e.get("packet"):
                break
        if heard and not refused:
            result.append(Execution(i, e, key == previous))
            previous = key
        else:
            # Not acted on: the next attempt is the first that counts.
            previous = None
    return result


def tag_hex(tag):
    return tag.encode("ascii").hex().upper()


class TagCounts:
    """How often each tagged line was executed: in all, and as distinct requests."""

    def __init__(self, execs, tags):
        self.total = {t: 0 for t in tags}
        self.distinct = {t: 0 for t in tags}
        self.first_time = {}
        hexes = [(t, tag_hex(t)) for t in tags]
        for x in execs:
            if x.command == STATUS_QUERY or not x.payload:
                continue
            for tag, h in hexes:
                if h in x.payload:
                    self.total[tag] += 1
                    if not x.repeat:
                        self.distinct[tag] += 1
                    self.first_time.setdefault(tag, x.time)
                    break

    def doubled(self, tags):
        return sum(1 for t in tags if self.total[t] > 1)

    def doubled_distinct(self, tags):
        return sum(1 for t in tags if self.distinct[t] > 1)

    def doubled_by_retry(self, tags):
        return sum(1 for t in tags if self.total[t] > 1 and self.distinct[t] <= 1)

    def missing(self, tags):
        return sum(1 for t in tags if self.total[t] == 0)


def untagged_requests(execs, known_tags):
    """Executed requests other than status queries and drains that carry none of the tags."""
    hexes = [tag_hex(t) for t in known_tags]
    found = []
    for x in execs:
        if x.command == STATUS_QUERY or x.command in DRAIN_READS or x.command in SESSION:
            continue
        if any(h in x.payload for h in hexes):
            continue
        found.append(x)
    return found
