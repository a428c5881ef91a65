"""Nothing typed is lost when the program is killed: steady typing gets its recovery copy, and
two windows started from one folder keep a copy each."""

import os
import signal
import subprocess
import time
import unittest

from xsession import Session, TITLE, keep_failure_evidence, wait_for

PANE = (350, 425)  # the text pane, from the window's fixed layout
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


class NothingLost(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)
        self.notes = os.path.join(self.s.docs, "notes.txt")
        with open(self.notes, "wb") as f:
            f.write(b"saved line")
        with open(self.s.resume_file, "wb") as f:
            f.write(self.notes.encode() + b"\r\n\r\n")
        self.others = []
        self.addCleanup(self.kill_others)

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    def kill_others(self):
        for process in self.others:
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()

    def recovery_folder(self):
        """The program folder's recovery folder (one under the data folder)."""
        base = os.path.join(self.s.root, "data", "Quillora", "recovery")
        found = wait_for(lambda: os.path.isdir(base) and os.listdir(base), 60,
                         "the recovery folder")
        return os.path.join(base, found[0])

    def main_windows(self):
        return [w for w in self.s.mapped_windows() if self.s.title(w) == TITLE]

    def start_another(self):
        """A second run of the same program, from the same folder; returns its window."""
        before = {w.id for w in self.main_windows()}
        with open(os.path.join(self.s.root, "other.log"), "ab") as log:
            self.others.append(subprocess.Popen([self.s.program], cwd=self.s.docs,
                                                env=self.s.environment(), stdout=log,
                                                stderr=log))
        window = wait_for(lambda: next((w for w in self.main_windows()
                                        if w.id not in before), None), 120, "the second window")
        self.s.focus(window)
        return window

    def question(self):
        """The question about unsaved text: a window of the program's besides the main ones."""
        mains = {w.id for w in self.main_windows()}
        return wait_for(lambda: next((w for w in self.s.mapped_windows()
                                      if w.id not in mains and self.s.title(w) == "Quillora"),
                                     None), 60, "the question about the unsaved text")

    def type_at_end(self, text):
        self.s.click(*PANE)
        self.s.key("ctrl+End")
        self.s.type(text)

    def test_steady_typing_gets_a_copy_before_a_kill(self):
        self.s.start()
        self.s.click(*PANE)
        self.s.key("ctrl+End")
        typed_at = []
        started = time.monotonic()
        for letter in LETTERS:
            if time.monotonic() - started > 18:
                break
            self.s.type(letter)
            typed_at.append((time.monotonic(), letter))
            time.sleep(1.2)
        killed_at = time.monotonic()
        self.s.kill()
        # At least what was typed until ten seconds before the kill (half a second's grace).
        kept = "".join(letter for at, letter in typed_at if at <= killed_at - 10.5)
        self.assertGreaterEqual(len(kept), 5)
        copy = read(os.path.join(self.recovery_folder(), "unsaved.txt"))
        self.assertTrue(copy.startswith(b"saved line" + kept.encode()),
                        f"the copy holds {copy!r}, typed until ten seconds before: {kept!r}")

        # The next start offers it; restored and quick-saved, it is what the file holds.
        self.s.start()
        question = self.question()
        self.s.focus(question)
        self.s.key("Return")
        wait_for(lambda: len(self.s.mapped_windows()) == 1, 10, "the question to go")
        self.s.focus(self.s.window)
        self.s.click(*PANE, repeat=2)
        wait_for(lambda: read(self.notes) == copy, 10,
                 f"the quick save of the restored text; the file holds {read(self.notes)!r}")

    def test_two_windows_from_one_folder_keep_a_copy_each(self):
        self.s.start()
        self.type_at_end(" from the first window")
        recovery = self.recovery_folder()
        first_copy = os.path.join(recovery, "unsaved.txt")
        wait_for(lambda: b"first window" in read(first_copy), 30, "the first window's copy")

        self.start_another()
        self.type_at_end(" from the second window")
        second_copy = os.path.join(recovery, "unsaved-2.txt")
        wait_for(lambda: b"second window" in read(second_copy), 30, "the second window's copy")
        # Neither copy took the other's place.
        self.assertEqual(read(first_copy), b"saved line from the first window")
        folder_copy = {1: read(first_copy), 2: read(second_copy)}
        self.s.kill()
        self.kill_others()

        # Each of the next two windows is offered one of them, the newest first.
        restored = []
        for start in range(2):
            if start == 0:
                self.s.start()
            else:
                self.start_another()
            question = self.question()
            self.s.focus(question)
            self.s.key("Return")
            wait_for(lambda: len(self.s.mapped_windows()) == start + 1, 10, "the question to go")
            window = self.main_windows()[-1] if start else self.s.window
            self.s.focus(window)
            self.s.click(*PANE, repeat=2)  # the quick save writes what was restored
            wait_for(lambda: read(self.notes) in folder_copy.values() and
                     read(self.notes) not in restored, 10,
                     f"a quick save of a restored copy; the file holds {read(self.notes)!r}")
            restored.append(read(self.notes))
        self.assertEqual(restored, [folder_copy[2], folder_copy[1]])


if __name__ == "__main__":
    unittest.main()
