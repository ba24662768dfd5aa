"""Command files whose every line carries a tag of its own, so the register's journal
tells which line of which file it executed and how often."""

import os


def tag(prefix, trial, line):
    # Fixed width: no tag is the start of another.
    return f"{prefix}{trial:05d}L{line:02d}"


class Receipt:
    """Sale lines and a payment that covers them (and anything a killed file left open)."""

    def __init__(self, prefix, trial, rng, items_low=2, items_high=8):
        self.stem = f"{prefix.lower()}{trial:05d}"
        self.lines = []
        self.tags = []
        n = rng.randint(items_low, items_high)
        for i in range(1, n + 1):
            t = tag(prefix, trial, i)
            price = rng.randint(10, 999)
            self.lines.append(f"SL/{t}//1/{price // 100}.{price % 100:02d}/1")
            self.tags.append(t)
        t = tag(prefix, trial, n + 1)
        self.lines.append(f"CR/1/9999.00/{t}")
        self.tags.append(t)

    @property
    def name(self):
        return self.stem + ".txt"

    def text(self):
        return "".join(line + "\r\n" for line in self.lines)

    def data(self):
        return self.text().encode("ascii")


def write_whole(folder, name, data):
    """As a careful POS writes: under another name, then renamed into the mask."""
    temp = os.path.join(folder, name + ".part")
    with open(temp, "wb") as f:
        f.write(data)
    os.rename(temp, os.path.join(folder, name))
