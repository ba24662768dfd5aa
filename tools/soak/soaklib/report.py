"""One table per campaign: trials and each count; counts that must be 0 are marked."""


class Table:
    def __init__(self, campaign, seed, known=()):
        self.campaign = campaign
        self.known = set(known)  # labels of known faults: shown, not failing the run
        self.seed = seed
        self.rows = []  # (label, value, must_be_zero)
        self.notes = []

    def add(self, label, value, must_be_zero=False):
        self.rows.append((label, value, must_be_zero))

    def note(self, text):
        self.notes.append(text)

    def failures(self):
        return [(label, value) for label, value, zero in self.rows
                if zero and value and label not in self.known]

    def render(self):
        width = max(len(label) for label, _, _ in self.rows) if self.rows else 10
        lines = [f"## {self.campaign} (seed {self.seed})", "",
                 f"| {'count'.ljust(width)} | {'value':>9} | must be 0 |",
                 f"| {'-' * width} | {'-' * 8}: | --------- |"]
        for label, value, zero in self.rows:
            shown = f"{value:.1f}" if isinstance(value, float) else str(value)
            mark = ("known" if label in self.known else "FAIL") if value else "yes"
            mark = mark if zero else ""
            lines.append(f"| {label.ljust(width)} | {shown:>9} | {mark:<9} |")
        notes = list(self.notes)
        shown = [l for l, v, z in self.rows if z and v and l in self.known]
        if shown:
            notes.append("Known fault, not yet mended, not failing this run: " +
                         ", ".join(shown) + ".")
        for note in notes:
            lines.append("")
            lines.append(note)
        lines.append("")
        verdict = "FAILED: " + ", ".join(f"{l} = {v}" for l, v in self.failures()) \
            if self.failures() else "passed"
        lines.append(f"{self.campaign}: {verdict}")
        return "\n".join(lines) + "\n"
