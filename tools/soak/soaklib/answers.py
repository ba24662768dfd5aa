"""Answer files: finding those of one command file and judging their content."""

import os
import re

OK = "ok"
FAILURE = "failure"
EMPTY = "empty"
PARTIAL = "partial"

# The link's retry notice is not a reason: an answer must say what failed.
_RETRY_NOTICE = re.compile(r"^\s*(Error:?)?\s*Retry:\d+\s*$")


NAME_MAX = 255  # bytes in one file name (Linux file systems)
_ANSWER = re.compile(r"(.+)_\d{6}\.Ans")


def _answers_stem(name, stem):
    """Whether `name` answers the command file stem + ".txt": the stem itself, or, when
    "<stem>_hhmmss.Ans" would not fit in a file name, a shortened start of it."""
    m = _ANSWER.fullmatch(name)
    if not m:
        return False
    if m.group(1) == stem:
        return True
    suffix = len("_hhmmss.Ans")
    too_long = len(stem.encode("utf-8")) + suffix > NAME_MAX
    # Shortened only as far as needed: the start kept is near the longest that fits.
    kept = len(m.group(1).encode("utf-8"))
    return too_long and kept >= NAME_MAX - suffix - 32 and stem.startswith(m.group(1))


def find(answer_root, stem):
    """Answer files of the command file named stem + ".txt", in every dated folder."""
    found = []
    if not os.path.isdir(answer_root):
        return found
    for day in sorted(os.listdir(answer_root)):
        folder = os.path.join(answer_root, day)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if _answers_stem(name, stem):
                found.append(os.path.join(folder, name))
    return found


def strays(answer_root):
    """Files in the answer folders that are not answers (a temporary left by a kill)."""
    found = []
    if not os.path.isdir(answer_root):
        return found
    for day in os.listdir(answer_root):
        folder = os.path.join(answer_root, day)
        if not os.path.isdir(folder):
            found.append(folder)
            continue
        for name in os.listdir(folder):
            if not _ANSWER.fullmatch(name):
                found.append(os.path.join(folder, name))
    return found


def judge(content, file_lines, encoding="cp1253"):
    """(kind, message): kind OK, FAILURE, EMPTY or PARTIAL; message of a failure answer.

    file_lines are the command file's lines as text (without line ends)."""
    if not content:
        return EMPTY, ""
    if content == b"OK\r\n":
        return OK, ""
    text = content.decode(encoding, "replace")
    head = "File Text:\r\n" + "".join(line + "\r\n" for line in file_lines) + "\r\n\r\nError:"
    if not text.startswith(head) or not text.endswith("\r\n"):
        return PARTIAL, ""
    message = text[len(head) :].rstrip("\r\n")
    if not message:
        return PARTIAL, ""
    return FAILURE, message


def names_failure(message):
    """Whether a failure message says what failed (not empty, not the bare retry notice)."""
    stripped = message.strip()
    if not stripped or stripped in ("Error", "Error:"):
        return False
    return not _RETRY_NOTICE.match(stripped)


_INTERRUPTED = re.compile(r"Last Confirmed Line (\d+)")
_UNKNOWN = re.compile(r"Line (\d+) Sent Without Answer")


def interrupted_lines(message):
    """(last confirmed, last named as sent without answer) of an interrupted file, or None."""
    confirmed = _INTERRUPTED.search(message)
    if not confirmed:
        return None
    unknown = _UNKNOWN.search(message)
    last = int(confirmed.group(1))
    return last, int(unknown.group(1)) if unknown else last


class FileOutcome:
    """What happened to one command file: its answers and the judgement of each."""

    def __init__(self, answer_root, stem, file_lines):
        self.paths = find(answer_root, stem)
        self.judged = []
        for path in self.paths:
            try:
                with open(path, "rb") as f:
                    content = f.read()
            except OSError:
                content = b""
            self.judged.append(judge(content, file_lines))

    def kinds(self):
        return [kind for kind, _ in self.judged]

    def ok(self):
        return OK in self.kinds()

    def whole(self):
        """How many answers are whole: OK, or a failure with its message."""
        return sum(1 for kind in self.kinds() if kind in (OK, FAILURE))

    def bad(self):
        return sum(1 for kind in self.kinds() if kind in (EMPTY, PARTIAL))

    def messages(self):
        return [message for kind, message in self.judged if kind == FAILURE]
