"""Typing records under a real X server: the field-count mark seen on the screen and read over
the accessibility bus as a screen reader reads it, the ditto key, and the old letters, saved
as their exact bytes."""

import os
import time
import unittest

from xsession import Accessibility, Session, keep_failure_evidence, read, wait_for

PANE = (350, 425)          # the text pane, in the window's client area
STRIPE = (255, 204, 0)     # the mark's stripe in the pane's left margin
PANE_NAME = "Текст расшифровки"


class TypingRecords(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)
        # The resume file binds a text file, so that Ctrl+S saves the pane without a dialog.
        self.notes = os.path.join(self.s.docs, "notes.txt")
        with open(self.notes, "wb") as f:
            f.write(b"old")
        with open(self.s.resume_file, "wb") as f:
            f.write(self.notes.encode() + b"\r\n\r\n")

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    def start_typing(self):
        self.s.start()
        self.s.click(*PANE)
        self.s.key("ctrl+a", "BackSpace")

    def save_and_read(self, expected):
        self.s.key("ctrl+s")
        wait_for(lambda: read(self.notes) == expected, 10,
                 f"the saved {expected!r}; the file holds {read(self.notes)!r}")

    def test_mark_appears_and_goes_as_a_screen_reader_reads_it(self):
        a11y = Accessibility(self.s)
        self.start_typing()
        pane = wait_for(lambda: a11y.find(lambda n: n.name == PANE_NAME), 20, "the pane on the bus")
        tooltip = pane.description  # what the pane says of itself without marks

        self.s.type("a^b^c")
        self.s.key("Return")
        self.s.type("d^e")
        time.sleep(0.5)
        # Still on the line: neither marked nor told.
        self.assertIsNone(self.s.find_colour(STRIPE))
        self.assertEqual(pane.description, tooltip)

        self.s.key("Return")
        told = "Строка 2: полей 2, в строке выше 3."
        wait_for(lambda: told in pane.description, 10,
                 f"the mark told; the description is {pane.description!r}")
        stripe = wait_for(lambda: self.s.find_colour(STRIPE), 10, "the mark on the screen")
        left, top = self.s.origin()
        self.assertLess(stripe[0] - left, 15)  # in the pane's left margin

        self.s.key("Up", "End")
        self.s.type("^f")  # the line agrees again: the mark goes at once
        wait_for(lambda: pane.description == tooltip, 10,
                 f"the mark no longer told; the description is {pane.description!r}")
        wait_for(lambda: self.s.find_colour(STRIPE) is None, 10, "the mark gone from the screen")
        self.save_and_read(b"a^b^c\r\nd^e^f\r\n")

    def test_ditto_and_old_letters(self):
        self.start_typing()
        self.s.type("Ivanov^Tver^1890")
        self.s.key("Return")
        self.s.type("Petrov^")
        self.s.key("ctrl+apostrophe")
        self.s.type("^")
        self.s.key("ctrl+apostrophe")
        self.s.key("Return")
        self.s.key("ctrl+alt+m", "ctrl+alt+shift+m", "ctrl+alt+s", "ctrl+alt+shift+s",
                   "ctrl+alt+a", "ctrl+alt+shift+a", "ctrl+alt+b", "ctrl+alt+shift+b",
                   "ctrl+alt+grave")
        self.save_and_read(b"Ivanov^Tver^1890\r\nPetrov^Tver^1890\r\n"
                           b"\xD1\xA3\xD1\xA2\xD1\x96\xD0\x86\xD1\xB3\xD1\xB2\xD1\xB5\xD1\xB4"
                           b"\xD2\x83")

    def test_keys_by_place_with_the_russian_layout(self):
        self.start_typing()
        self.s.use_layouts("ru,us")
        # The keys of "ghbdtn" type "привет" on the Russian layout, "dfc" "вас"; the Russian
        # layout has no ^, which xdotool types from the US one.
        for key in "ghbdtn":
            self.s.press(key)
        self.s.type("^")
        for key in "dfc":
            self.s.press(key)
        self.s.press("Return")
        self.s.type("^")
        self.s.press("ctrl", "apostrophe")  # Ctrl+Э: the ditto
        self.s.press("Return")
        for chord in (("ctrl", "alt", "m"), ("ctrl", "alt", "shift", "m"), ("ctrl", "alt", "s"),
                      ("ctrl", "alt", "a"), ("ctrl", "alt", "b"), ("ctrl", "alt", "grave")):
            self.s.press(*chord)
        self.s.press("ctrl", "s")
        expected = "привет^вас\r\n^вас\r\nѣѢіѳѵ\u0483".encode()
        wait_for(lambda: read(self.notes) == expected, 10,
                 f"the saved {expected!r}; the file holds {read(self.notes)!r}")


if __name__ == "__main__":
    unittest.main()
