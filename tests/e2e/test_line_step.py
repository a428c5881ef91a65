"""The line step and the pages' views under a real X server: Alt+Enter brings the page's next
written line to where the last one lay, judged from the screen; a page comes back as it was left
after paging away and back, and after a restart."""

import json
import os
import subprocess
import time
import unittest

from Xlib import X, protocol

from xsession import Session, wait_for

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
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        errors = getattr(result, "failures", []) + getattr(result, "errors", [])
        if any(test is self for test, _ in errors):
            print(self.s.log_tail())
            self.s.screenshot(os.path.join(os.environ.get("E2E_SHOTS", "/tmp"),
                                           f"e2e-{self._testMethodName}.png"))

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

    def ink_bands(self, columns=(12, 680)):
        """The bands of rows holding ink between the banner and the pane, top to bottom, as
        (first row, last row) in window coordinates."""
        x0, x1 = columns
        data = self.pixels((x0, BANNER_BOTTOM, x1, PANE_TOP))
        stride = len(data) // (PANE_TOP - BANNER_BOTTOM)
        inked = []
        for row in range(PANE_TOP - BANNER_BOTTOM):
            line = data[row * stride:row * stride + (x1 - x0) * 4]
            dark = sum(1 for i in range(0, len(line), 4)
                       if line[i] < INK and line[i + 1] < INK and line[i + 2] < INK)
            inked.append(dark >= 2)
        bands, start = [], None
        for row, on in enumerate(inked + [False]):
            if on and start is None:
                start = row
            elif not on and start is not None:
                bands.append((start + BANNER_BOTTOM, row - 1 + BANNER_BOTTOM))
                start = None
        # Ascender tips alone are no line: a line's band is at least a small letter high.
        return [b for b in bands if b[1] - b[0] >= 8]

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
        wait_for(lambda: self.ink_bands(), 20, "the page's lines")

        # The second line brought by hand to just above the pane.
        middle = 346
        first = 1
        self.s.drag(*PICTURE, 0, round(PANE_TOP - 3 - baseline(lines[first], middle)))
        pitches = [baseline(lines[i], middle) - baseline(lines[i - 1], middle)
                   for i in range(1, len(lines))]

        def current():
            """The lowest ink of the line above the pane, and its distance from the line
            above it."""
            bands = self.ink_bands()
            if len(bands) < 2:
                return None
            return bands[-1][1], bands[-1][1] - bands[-2][1]

        start = wait_for(current, 10, "the line above the pane")
        self.assertLessEqual(abs(start[1] - pitches[first - 1]), 3, start)
        self.s.focus(self.s.window)
        self.s.click(400, 470)  # into the pane: the keys work while typing

        def arrived(line):
            def check():
                seen = current()
                if seen is None:
                    return None
                height, pitch = seen
                return seen if (abs(height - start[0]) <= 4 and
                                abs(pitch - pitches[line - 1]) <= 3) else None
            return check

        for step in range(1, 11):
            self.s.key("alt+Return")
            wait_for(arrived(first + step), 10,
                     f"line {first + step} after step {step}, seen {current()}")
        self.s.key("alt+shift+Return")
        wait_for(arrived(first + 9), 10, f"line {first + 9} after the step back, seen {current()}")

        # Nothing was typed into the pane: a quick save writes what it held.
        self.s.key("ctrl+s")
        wait_for(lambda: open(notes, "rb").read() == b"first\r\nsecond", 10,
                 "the quick save of the pane's unchanged text")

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
