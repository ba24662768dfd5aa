"""The harness's own counting, on journals and answers made here: a count that is wrong
would make every campaign's table wrong."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from soaklib import answers, journal  # noqa: E402

TAG = "K00001L01"
# As the simulator's journal writes the payload: upper-case hex of the bytes sent.
HEX = "4B30303030314C3031"


def req(payload=HEX, packet=0, id_=10004, code="0xE082"):
    return {"dir": "in", "id": id_, "code": code, "packet": packet, "ecr": 907158,
            "payload": payload, "t": 0.0}


def out(packet=0, code="0xE082", meaning="sale"):
    return {"dir": "out", "id": 10004, "code": code, "packet": packet, "payload": "",
            "meaning": meaning, "t": 0.0}


def event(meaning):
    return {"dir": "event", "meaning": meaning, "t": 0.0}


class ExecutionCountTest(unittest.TestCase):
    CASES = [
        # (journal, total executions of TAG, distinct requests)
        ("answered once", [req(), out()], 1, 1),
        ("unheard, then heard", [req(), event("fault noanswer: request left unanswered"),
                                 req(), out()], 1, 1),
        ("dropped connection", [req(), event("fault close: connection dropped")], 0, 0),
        ("refused", [req(), out(code="0x800D", meaning="refused: x")], 0, 0),
        ("retry of a late answer", [req(), out(), req(), out()], 2, 1),
        ("filter's repeat still counts",
         [req(), out(), req(), out(meaning="repeated request, same answer: sale")], 2, 1),
        ("sent again after a reconnect", [req(), out(), event("connection opened on x"),
                                          req(), out()], 2, 2),
        ("sent again after another request",
         [req(), out(), req(payload="", id_=20000, code="0xE000"), out(code="0xE000"), req(),
          out()], 2, 2),
        ("wrong packet first", [req(), out(packet=1), out()], 1, 1),
    ]

    def test_cases(self):
        for name, entries, total, distinct in self.CASES:
            with self.subTest(name):
                counts = journal.TagCounts(journal.executions(entries), [TAG])
                self.assertEqual(counts.total[TAG], total)
                self.assertEqual(counts.distinct[TAG], distinct)

    def test_untagged_requests_leave_out_status_and_session(self):
        entries = [req(payload="", id_=20000, code="0xE000"), out(code="0xE000"),
                   req(payload="", id_=10001, code="0xE004"), out(code="0xE004"),
                   req(payload="41"), out()]
        stray = journal.untagged_requests(journal.executions(entries), [TAG])
        self.assertEqual([x.payload for x in stray], ["41"])

    def test_tail_reads_appended_lines_only_once(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "j.jsonl")
            tail = journal.JournalTail(path)
            self.assertEqual(tail.poll(), [])
            with open(path, "w") as f:
                f.write('{"time":"2026-12-12T10:00:00.250","dir":"in","id":1}\n{"time":')
            self.assertEqual(len(tail.poll()), 1)
            with open(path, "a") as f:
                f.write('"2026-12-12T10:00:01.000","dir":"out"}\n')
            entries = tail.poll()
            self.assertEqual([e["dir"] for e in entries], ["in", "out"])
            self.assertAlmostEqual(entries[1]["t"] - entries[0]["t"], 0.75, places=3)


class AnswerJudgeTest(unittest.TestCase):
    LINES = ["SL/A//1/1.00/1", "CR/1/9.00/X"]
    FAIL = b"File Text:\r\nSL/A//1/1.00/1\r\nCR/1/9.00/X\r\n\r\n\r\nError:Lost Connection\r\n"
    CASES = [
        ("ok", b"OK\r\n", answers.OK, ""),
        ("empty", b"", answers.EMPTY, ""),
        ("failure", FAIL, answers.FAILURE, "Lost Connection"),
        ("cut short", FAIL[:30], answers.PARTIAL, ""),
        ("no message", FAIL.replace(b"Lost Connection", b""), answers.PARTIAL, ""),
        ("a line missing", FAIL.replace(b"CR/1/9.00/X\r\n", b""), answers.PARTIAL, ""),
        ("OK without line end", b"OK", answers.PARTIAL, ""),
    ]

    def test_cases(self):
        for name, content, kind, message in self.CASES:
            with self.subTest(name):
                self.assertEqual(answers.judge(content, self.LINES), (kind, message))

    def test_names_failure(self):
        for message, named in [("Lost Connection", True), ("Retry:1", False), ("", False),
                               ("Send Data Error, Retry Complete", True), ("Error", False)]:
            with self.subTest(message):
                self.assertEqual(answers.names_failure(message), named)

    def test_interrupted_lines(self):
        self.assertEqual(answers.interrupted_lines("Processing Interrupted, Last Confirmed "
                                                   "Line 3"), (3, 3))
        self.assertEqual(answers.interrupted_lines("Processing Interrupted, Last Confirmed "
                                                   "Line 3, Line 4 Sent Without Answer"), (3, 4))
        self.assertIsNone(answers.interrupted_lines("Lost Connection"))

    def test_find_matches_the_stem_exactly(self):
        with tempfile.TemporaryDirectory() as root:
            day = os.path.join(root, "261212")
            os.makedirs(day)
            for name in ["k00001_101010.Ans", "k000012_101010.Ans", "k00001_1010.Ans"]:
                open(os.path.join(day, name), "wb").close()
            self.assertEqual([os.path.basename(p) for p in answers.find(root, "k00001")],
                             ["k00001_101010.Ans"])

    def test_find_takes_a_shortened_stem_only_for_a_name_too_long(self):
        with tempfile.TemporaryDirectory() as root:
            day = os.path.join(root, "261212")
            os.makedirs(day)
            open(os.path.join(day, "n" * 240 + "_101010.Ans"), "wb").close()
            open(os.path.join(day, "n" * 20 + "_101010.Ans"), "wb").close()
            self.assertEqual(len(answers.find(root, "n" * 246)), 1)
            self.assertEqual(answers.find(root, "n" * 30), [])


if __name__ == "__main__":
    unittest.main()
