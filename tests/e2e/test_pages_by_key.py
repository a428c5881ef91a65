"""Paging through a folder and turning the page under a real X server: the keys reach the
window through the X server whatever has the focus, and the screen shows the turned page."""

import os
import time
import unittest

from xsession import Session, wait_for, write_png

RED = (255, 0, 0)
BLUE = (0, 0, 255)
PAGE = (600, 500)  # drawn at its natural size at the start zoom
SIDE = 20          # the marker's side


def write_page(path, colour, at):
    """A white page with a square marker of this colour at `at`, clear of banner and pane."""
    mx, my = at
    write_png(path, *PAGE, lambda x, y: colour if mx <= x < mx + SIDE and my <= y < my + SIDE
              else (255, 255, 255))


def turned_clockwise(at):
    """Where a marker at `at` lies once the page is turned a quarter clockwise."""
    x, y = at
    return PAGE[1] - y - SIDE, x


class PagesByKey(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)

    def marker_at(self, colour):
        """The marker's top-left in the window's client coordinates, or None."""
        box = self.s.find_colour(colour)
        if box is None:
            return None
        left, top = self.s.origin()
        return box[0] - left, box[1] - top

    def wait_marker(self, colour, at, what):
        wait_for(lambda: self.marker_at(colour) == at, 10,
                 f"{what}: the marker at {at}, seen at {self.marker_at(colour)}")

    def test_alt_page_down_then_ctrl_r(self):
        first, second = (300, 200), (200, 220)
        page1 = os.path.join(self.s.docs, "page1.png")
        page2 = os.path.join(self.s.docs, "page2.png")
        write_page(page1, RED, first)
        write_page(page2, BLUE, second)
        with open(os.path.join(self.s.docs, "notes.txt"), "wb") as f:
            f.write(b"not a page\r\n")
        # The resume file opens the first page at start: no dialog on the way.
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + page1.encode() + b"\r\n")
        self.s.start()
        self.wait_marker(RED, first, "the first page")

        self.s.key("alt+Next")
        self.wait_marker(BLUE, second, "the next page after Alt+PageDown")
        self.assertIsNone(self.marker_at(RED))

        self.s.key("ctrl+r")
        self.wait_marker(BLUE, turned_clockwise(second), "the page turned by Ctrl+R")

        # The turn stays for the pages that follow.
        self.s.key("alt+Prior")
        self.wait_marker(RED, turned_clockwise(first), "the previous page, still turned")

        self.s.key("ctrl+shift+r")
        self.wait_marker(RED, first, "the page turned back by Ctrl+Shift+R")

    def test_page_rescanned_while_the_one_before_is_read(self):
        """The next page is decoded ahead while the page before is read; a page scanned again
        meanwhile shows as it is now, not as it was decoded."""
        first, old, new = (300, 200), (200, 220), (420, 260)
        page1 = os.path.join(self.s.docs, "page1.png")
        page2 = os.path.join(self.s.docs, "page2.png")
        write_page(page1, RED, first)
        write_page(page2, BLUE, old)
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + page1.encode() + b"\r\n")
        self.s.start()
        self.wait_marker(RED, first, "the first page")
        time.sleep(1.5)  # read long enough for the next page to be decoded ahead

        self.s.key("alt+Next")
        self.wait_marker(BLUE, old, "the next page, as decoded ahead")
        self.s.key("alt+Prior")
        self.wait_marker(RED, first, "back on the first page")
        time.sleep(1.5)
        # Scanned again under the same name while the first page is read.
        fresh = page2 + ".part"
        write_page(fresh, BLUE, new)
        os.replace(fresh, page2)
        self.s.key("alt+Next")
        self.wait_marker(BLUE, new, "the page as scanned again")


if __name__ == "__main__":
    unittest.main()
