"""What only a real display shows: popups that stay mapped and hold the grab, where input goes
after a dialog, the wheel's way through the widgets, what assistive tools read."""

import os
import time
import unittest

from xsession import (Accessibility, Session, keep_failure_evidence, read, wait_for,
                      write_png)

# Places in the window's client area, from its fixed layout.
OPEN_PICTURE = (69, 61)    # "Открыть фото"
SAVE_TEXT = (597, 61)      # "Сохранить текст"
PANE = (350, 425)          # the text pane
PICTURE = (150, 200)       # bare picture, between the banner and the pane
RED = (255, 0, 0)
MARKER_AT = (300, 200)     # the red square's place in the test page


def write_page(path):
    """A white 600 x 500 page with a red 20 x 20 square at MARKER_AT."""
    mx, my = MARKER_AT
    write_png(path, 600, 500, lambda x, y: RED if mx <= x < mx + 20 and my <= y < my + 20
              else (255, 255, 255))


def recovery_copies(folder):
    """The texts of the recovery copies under a data folder (a copy may be mid-replacement)."""
    texts = []
    for where, _, files in os.walk(folder):
        if "unsaved.txt" in files:
            try:
                texts.append(read(os.path.join(where, "unsaved.txt")))
            except OSError:
                pass
    return texts


class RealDisplay(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    def answer_file_dialog(self, path):
        """Types a full path into the file dialog that opened, and presses Enter."""
        dialog = wait_for(lambda: next(iter(self.s.other_windows()), None), 15, "the dialog")
        self.s.focus(dialog)
        time.sleep(0.3)  # the dialog lists its folder
        self.s.key("ctrl+a")
        self.s.type(path)
        time.sleep(0.5)  # the name completion has shown what matches
        self.s.key("Return")

    def assert_only_main_window(self):
        """Nothing of the program's stays mapped besides the main window, now or a moment on."""
        wait_for(lambda: not self.s.other_windows(), 5, "dialog windows to go")
        time.sleep(0.5)
        self.assertEqual([hex(w.id) for w in self.s.other_windows()], [])

    def marker(self):
        return wait_for(lambda: self.s.find_colour(RED), 10, "the page's red marker")

    def test_typing_after_a_save_dialog_reaches_the_pane(self):
        a11y = Accessibility(self.s)
        self.s.start()
        self.assertIn("не указано", wait_for(a11y.banner_name, 20, "the banner on the bus"))

        self.s.click(*PANE)
        self.s.key("ctrl+a")
        self.s.type("first")
        target = os.path.join(self.s.docs, "t")
        self.s.click(*SAVE_TEXT)
        self.answer_file_dialog(target)
        wait_for(lambda: os.path.exists(target + ".txt"), 10, "the first save")
        self.assert_only_main_window()
        wait_for(lambda: target + ".txt" in (a11y.banner_name() or ""), 10,
                 "the banner to name the saved file")

        # Saved again over the existing file: the typed name now completes to t.txt.
        self.s.focus(self.s.window)
        self.s.click(*SAVE_TEXT)
        self.answer_file_dialog(target)
        self.assert_only_main_window()

        self.s.focus(self.s.window)
        self.s.click(*PANE)  # below the one line: the cursor goes to the end
        self.s.type(" second line")
        self.s.click(*PANE, repeat=2)  # the quick save
        expected = b"first second line"
        saved = os.path.join(target + ".txt")
        wait_for(lambda: read(saved) == expected, 10,
                 f"the quick save of {expected!r}; the file holds {read(saved)!r}")
        self.assert_only_main_window()

    def test_picture_opened_by_typed_name_then_dragged(self):
        write_page(os.path.join(self.s.docs, "p1.png"))
        write_page(os.path.join(self.s.docs, "p2.png"))
        self.s.start()
        self.s.click(*OPEN_PICTURE)
        self.answer_file_dialog(os.path.join(self.s.docs, "p1.png"))
        before = self.marker()
        self.assert_only_main_window()

        self.s.focus(self.s.window)
        self.s.drag(*PICTURE, 100, 40)
        after = wait_for(lambda: (m := self.s.find_colour(RED)) != before and m, 5,
                         "the picture to move")
        self.assertEqual((after[0] - before[0], after[1] - before[1]), (100, 40))

    def test_wheel_moves_the_picture_but_never_over_the_pane(self):
        page = os.path.join(self.s.docs, "p1.png")
        write_page(page)
        notes = os.path.join(self.s.docs, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"".join(b"line %d\r\n" % n for n in range(30)))
        with open(self.s.resume_file, "wb") as f:
            f.write(notes.encode() + b"\r\n" + page.encode() + b"\r\n")
        self.s.start()
        before = self.marker()

        # Over the picture a notch down brings the page up by a tenth of the window (556 / 10).
        self.s.click(*PICTURE, button=5)
        moved = wait_for(lambda: (m := self.s.find_colour(RED)) != before and m, 5,
                         "the picture to move")
        self.assertEqual((moved[0] - before[0], moved[1] - before[1]), (0, -56))

        # Over the pane the wheel scrolls its text, and past either end it does nothing else.
        for button in (5, 4):  # down to the end and past it, then up to the top and past it
            self.s.click(*PANE, button=button, repeat=15)
            time.sleep(0.5)
            self.assertEqual(self.s.find_colour(RED), moved)

    def test_text_typed_before_a_kill_comes_back(self):
        notes = os.path.join(self.s.docs, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"saved line")
        with open(self.s.resume_file, "wb") as f:
            f.write(notes.encode() + b"\r\n\r\n")
        self.s.start()
        self.s.click(*PANE)
        self.s.key("ctrl+End")
        self.s.type(" typed, never saved")
        expected = "saved line typed, never saved"
        copy = os.path.join(self.s.root, "data", "Quillora", "recovery")
        wait_for(lambda: expected.encode() in recovery_copies(copy), 15, "the recovery copy")
        self.s.kill()

        self.s.start()
        question = wait_for(lambda: next(iter(self.s.other_windows()), None), 15,
                            "the question about the unsaved text")
        self.s.focus(question)
        self.s.key("Return")
        self.assert_only_main_window()
        self.assertEqual(read(notes), b"saved line")  # untouched until saved
        # What the pane shows, by a quick save (the accessibility bus binds once per process).
        self.s.focus(self.s.window)
        self.s.click(*PANE, repeat=2)
        wait_for(lambda: read(notes) == expected.encode(), 10,
                 f"the quick save of {expected!r}; the file holds {read(notes)!r}")


if __name__ == "__main__":
    unittest.main()
