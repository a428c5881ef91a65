"""The line step and the pages' views under a real X server: Alt+Enter brings the page's next
written line to where the last one lay, judged from the screen; a page comes back as it was left
after paging away and back, and after a restart."""

import json
import os
import subprocess
import time
import unittest

from Xlib import X, protocol

from xsession import Session, keep_failure_evidence, wait_for

GENERATOR = os.environ.get("LINEPAGES_EXE", "")
PANE_TOP = 352          # the text pane's top edge in the window, from the layout
PANE = (5, 352, 696, 498)  # the pane's box: its caret blinks, so screens are compared without it
PICTURE = (150, 200)    # bare picture, between the banner and the pane
BANNER_BOTTOM = 95
INK = 128               # darker than this is ink


def make_page(path, variation, seed, width, height, *options):
    """A generated handwriting-like page and the lines it knows it has."""
    subprocess.run([GENERATOR, variation, str(seed), str(width), str(height), *options, path],
                   check=True)
    with open(path[:-4] + ".json") as f:
        return json.load(f)


def baseline(line, x):
    return line["y0"] + line["slope"] * (x - line["x0"])


class LineStep(unittest.TestCase):
    def setUp(self):
        if not GENERATOR:
            self.skipTest("LINEPAGES_EXE names no page generator")
        self.s = Session()
        self.addCleanup(self.s.close)

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    # --- the screen ------------------------------------------------------------------------

    def pixels(self, box):
        """The window's pixels in box (client coordinates), as raw bytes."""
        left, top = self.s.origin()
        x0, y0, x1, y1 = box
        return self.s.screen_root.get_image(left + x0, top + y0, x1 - x0, y1 - y0, X.ZPixmap,
                                            0xFFFFFFFF).data

    def window_without_pane(self):
        width, height = self.s.size()
        return (self.pixels((0, 0, width, PANE[1])),
                self.pixels((0, PANE[3], width, height)),
                self.pixels((0, PANE[1], PANE[0], PANE[3])),
                self.pixels((PANE[2], PANE[1], width, PANE[3])))

    def rows_above_pane(self, columns=(12, 680)):
        """The rows between the banner and the pane, each as bytes."""
        x0, x1 = columns
        data = self.pixels((x0, BANNER_BOTTOM, x1, PANE_TOP))
        stride = len(data) // (PANE_TOP - BANNER_BOTTOM)
        return [data[row * stride:row * stride + (x1 - x0) * 4]
                for row in range(PANE_TOP - BANNER_BOTTOM)]

    @staticmethod
    def lowest_ink(rows):
        """The lowest row above the pane holding ink, in window coordinates."""
        for row in range(len(rows) - 1, -1, -1):
            line = rows[row]
            dark = sum(1 for i in range(0, len(line), 4)
                       if line[i] < INK and line[i + 1] < INK and line[i + 2] < INK)
            if dark >= 2:
                return row + BANNER_BOTTOM
        return None

    @staticmethod
    def moved_up(before, after):
        """How far the picture moved up between two screens: the shift that lays the rows of
        one exactly on the other (the page is drawn at its natural size: rows move whole)."""
        for shift in range(-150, 151):
            if shift == 0:
                continue
            pairs = [(after[y], before[y + shift]) for y in range(len(after))
                     if 0 <= y + shift < len(before)]
            if len(pairs) >= 60 and all(a == b for a, b in pairs):
                return shift
        return None

    def close_window(self):
        """Closes the window as a window manager's close button does."""
        x = self.s.x
        message = protocol.event.ClientMessage(
            window=self.s.window, client_type=x.intern_atom("WM_PROTOCOLS"),
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.s.window.send_event(message, event_mask=X.NoEventMask)
        x.flush()
        wait_for(lambda: self.s.process.poll() is not None, 30, "the program to end")

    # --- the tests -------------------------------------------------------------------------

    def test_ten_steps_and_one_back(self):
        # A page drawn at its natural size at the start zoom; no descenders, so that a line's
        # lowest ink is its baseline and the line below stays clear of the pane's edge.
        page_path = os.path.join(self.s.docs, "page.png")
        page = make_page(page_path, "irregular", 7, 680, 940, "--no-descenders")
        lines = page["lines"]
        self.assertGreaterEqual(len(lines), 13)
        notes = os.path.join(self.s.docs, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"first\nsecond")
        with open(self.s.resume_file, "wb") as f:
            f.write(notes.encode() + b"\r\n" + page_path.encode() + b"\r\n")
        self.s.start()
        wait_for(lambda: self.lowest_ink(self.rows_above_pane()), 20, "the page's lines")

        # The second line brought by hand to just above the pane.
        middle = 346
        first = 1
        self.s.drag(*PICTURE, 0, round(PANE_TOP - 3 - baseline(lines[first], middle)))
        gaps = [baseline(lines[i], middle) - baseline(lines[i - 1], middle)
                for i in range(1, len(lines))]
        time.sleep(0.5)
        screen = self.rows_above_pane()
        bottom = self.lowest_ink(screen)
        self.assertLessEqual(abs(bottom - (PANE_TOP - 3)), 4, "the line brought above the pane")
        self.s.focus(self.s.window)
        self.s.click(400, 470)  # into the pane: the keys work while typing

        def step(keys, line, gap):
            """One step: the picture moves up by the gap between the two lines (down when
            negative), and the new line's lowest ink lies where the last one's lay."""
            nonlocal screen
            before = screen
            self.s.press(*keys)
            moved = wait_for(lambda: self.moved_up(before, self.rows_above_pane()), 10,
                             f"the picture to move after {keys} to line {line}")
            screen = self.rows_above_pane()
            self.assertLessEqual(abs(moved - gap), 4,
                                 f"{keys} to line {line}: moved {moved}, the lines are {gap} apart")
            self.assertLessEqual(abs(self.lowest_ink(screen) - bottom), 4,
                                 f"line {line}'s lowest ink at {self.lowest_ink(screen)}, the "
                                 f"last line's at {bottom}")

        # Keys by their place, with the Russian layout active, as a person typing Cyrillic.
        self.s.use_layouts("ru,us")
        for n in range(1, 11):
            step(("alt", "Return"), first + n, gaps[first + n - 1])
        step(("alt", "shift", "Return"), first + 9, -gaps[first + 9])

        # Nothing was typed into the pane: a quick save writes what it held.
        self.s.press("ctrl", "s")
        wait_for(lambda: open(notes, "rb").read() == b"first\r\nsecond", 10,
                 "the quick save of the pane's unchanged text")

        # Typewriter mode: Enter at the end of the text types the line break and steps.
        self.s.press("ctrl", "alt", "Return")
        self.s.press("ctrl", "End")
        step(("Return",), first + 10, gaps[first + 9])
        self.s.press("ctrl", "alt", "Return")  # off again: Enter only types
        self.s.press("Return")
        time.sleep(1)
        self.assertEqual(self.moved_up(screen, self.rows_above_pane()), None)
        self.s.press("ctrl", "s")
        wait_for(lambda: open(notes, "rb").read() == b"first\r\nsecond\r\n\r\n", 10,
                 "the quick save of the two line breaks typed")

    def tinted_rows(self):
        """The rows between the banner and the pane that the reading ruler's yellow tints across
        the width: blue held well below red and green, on paper and ink alike."""
        width = self.s.size()[0]
        pixel = self.s.pixels((0, BANNER_BOTTOM, width, PANE_TOP))
        columns = range(4, width - 4, 16)
        rows = []
        for y in range(BANNER_BOTTOM, PANE_TOP):
            yellow = sum(1 for x in columns
                         if (lambda r, g, b: b + 30 < min(r, g))(*pixel(x, y)))
            if yellow >= 0.9 * len(columns):
                rows.append(y)
        return rows

    def test_reading_ruler(self):
        page_path = os.path.join(self.s.docs, "page.png")
        page = make_page(page_path, "irregular", 7, 680, 940, "--no-descenders")
        lines = page["lines"]
        notes = os.path.join(self.s.docs, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"first")
        with open(self.s.resume_file, "wb") as f:
            f.write(notes.encode() + b"\r\n" + page_path.encode() + b"\r\n")
        self.s.start()
        wait_for(lambda: self.lowest_ink(self.rows_above_pane()), 20, "the page's lines")
        first = 1
        self.s.drag(*PICTURE, 0, round(PANE_TOP - 3 - baseline(lines[first], 346)))
        time.sleep(0.5)
        self.assertEqual(self.tinted_rows(), [], "no ruler before Ctrl+Alt+R")
        self.s.focus(self.s.window)
        self.s.click(400, 470)

        # With the Russian layout too: the key by its place.
        self.s.use_layouts("ru,us")
        self.s.press("ctrl", "alt", "r")
        rows = wait_for(self.tinted_rows, 10, "the ruler's band")
        self.assertEqual(rows[-1], PANE_TOP - 1, "before a step the band lies on the pane")
        self.assertEqual(rows, list(range(rows[0], PANE_TOP)), "one band")

        # A step: the band lies over the line brought to the slot, and moves with a drag.
        self.s.press("alt", "Return")
        stepped = wait_for(lambda: (lambda now: now != rows and now)(self.tinted_rows()), 10,
                           "the band to move with the step")
        self.assertGreater(len(stepped), len(rows), "over a line, one pitch tall")
        slot = self.lowest_ink(self.rows_above_pane())  # the new line's baseline
        self.s.drag(*PICTURE, 0, -80)
        time.sleep(0.5)
        dragged = self.tinted_rows()
        self.assertTrue(dragged, "the band after the drag")
        self.assertEqual(dragged, list(range(dragged[0], dragged[-1] + 1)), "one band")
        self.assertLess(dragged[-1], PANE_TOP - 30, "the band went up with the picture")
        self.assertTrue(dragged[0] <= slot - 80 <= dragged[-1] + 1,
                        f"the line's baseline at {slot - 80}, the band {dragged[0]}..{dragged[-1]}")
        gaps = sorted(lines[i]["y0"] - lines[i - 1]["y0"] for i in range(1, len(lines)))
        self.assertLessEqual(abs(len(dragged) - gaps[len(gaps) // 2]), 0.15 * gaps[len(gaps) // 2],
                             "one line tall")

        self.s.press("ctrl", "alt", "r")
        wait_for(lambda: not self.tinted_rows(), 10, "the ruler gone")

    def test_page_comes_back_as_left(self):
        first = os.path.join(self.s.docs, "page1.png")
        make_page(first, "table", 3, 900, 1300)
        make_page(os.path.join(self.s.docs, "page2.png"), "faded", 4, 900, 1300)
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + first.encode() + b"\r\n")
        resume = open(self.s.resume_file, "rb").read()
        self.s.start()
        start = wait_for(lambda: self.window_without_pane(), 10, "the first page")
        self.s.key("ctrl+plus", "ctrl+plus")
        self.s.drag(*PICTURE, -60, -170)
        wait_for(lambda: self.window_without_pane() != start, 10, "the page zoomed and dragged")
        time.sleep(0.5)
        left = self.window_without_pane()

        self.s.key("alt+Next")
        wait_for(lambda: self.window_without_pane() != left, 10, "the next page")
        self.s.key("alt+Prior")
        wait_for(lambda: self.window_without_pane() == left, 10,
                 "the first page again, as it was left")

        self.close_window()
        settings = os.path.join(self.s.root, "config", "Quillora", "settings.json")
        self.assertTrue(os.path.exists(settings))
        self.assertEqual(open(self.s.resume_file, "rb").read(), resume)
        self.s.start()
        wait_for(lambda: self.window_without_pane() == left, 20,
                 "the first page after a restart, as it was left")


if __name__ == "__main__":
    unittest.main()
