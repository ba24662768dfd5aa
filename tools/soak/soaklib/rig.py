"""One program folder: Config.ini, the watched folder, ecrsim and the bridge."""

import os

from . import answers, journal
from .procs import Bridge, Ecrsim


class Rig:
    def __init__(self, bins, folder, transport="tcp", rules=None):
        self.folder = folder
        self.watched = os.path.join(folder, "in")
        self.answers = os.path.join(folder, "Answer")
        os.makedirs(self.watched, exist_ok=True)
        self.ecr = Ecrsim(bins.ecrsim, folder, transport, rules)
        self.bridge = Bridge(bins.meridox, folder)
        self.tail = journal.JournalTail(self.ecr.journal)

    def config_text(self):
        if self.ecr.transport == "tcp":
            link = f"ConnKind=1\r\nHost=127.0.0.1\r\nPort={self.ecr.port}\r\n"
        else:
            link = f"ConnKind=0\r\nHost={self.ecr.device}\r\nPort=115200\r\n"
        return ("[System]\r\n" + link + f"SourceDataPath={self.watched}\r\n"
                f"AnswerPath={self.answers}\r\nInEncodingName=1253\r\n"
                "OutEncodingName=1253\r\nDecimalType=1\r\n")

    def write_config(self, text=None):
        path = os.path.join(self.folder, "Config.ini")
        data = text if text is not None else self.config_text()
        if isinstance(data, str):
            data = data.encode("utf-8")
        with open(path, "wb") as f:
            f.write(data)

    def start(self):
        self.ecr.start()
        self.write_config()
        self.bridge.start()

    def close(self):
        """Ends both programs (a bridge that will not stop counts as a hang)."""
        try:
            self.bridge.stop()
        finally:
            self.ecr.stop()

    def command_path(self, name):
        return os.path.join(self.watched, name)

    def settled(self, receipt):
        """Whether the receipt's command file is answered and gone from the watched folder."""
        return (not os.path.exists(self.command_path(receipt.name))
                and bool(answers.find(self.answers, receipt.stem)))

    def executions(self):
        return journal.executions(self.tail.poll())
