"""Paging through a folder and turning the page under a real X server: the keys reach the
window through the X server whatever has the focus, and the screen shows the turned page."""

import os
import unittest

from xsession import Accessibility, Session, wait_for, write_png, write_tiff

RED = (255, 0, 0)
BLUE = (0, 0, 255)
PAGE = (600, 500)  # drawn at its natural size at the start zoom
SIDE = 20          # the marker's side


def marked(colour, at):
    """A white page's pixels with a square marker of this colour at `at`, clear of banner and
    pane."""
    mx, my = at
    return lambda x, y: colour if mx <= x < mx + SIDE and my <= y < my + SIDE else (255, 255, 255)


def write_page(path, colour, at):
    write_png(path, *PAGE, marked(colour, at))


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

    def test_alt_page_down_through_a_multi_page_tiff(self):
        # Each page of the scan is marked in its own place; the next file in its own colour.
        places = [(300, 200), (200, 220), (400, 240)]
        scan = os.path.join(self.s.docs, "register.tif")
        write_tiff(scan, *PAGE, [marked(RED, at) for at in places])
        after = os.path.join(self.s.docs, "register2.png")
        write_page(after, BLUE, (250, 260))
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + scan.encode() + b"\r\n")
        self.s.start()
        a11y = Accessibility(self.s)
        self.wait_marker(RED, places[0], "the scan's first page")

        def banner_ends(suffix):
            wait_for(lambda: (a11y.banner_name() or "").endswith(suffix), 20,
                     f"the banner ending in {suffix!r}, read {a11y.banner_name()!r}")

        banner_ends(scan + " (стр. 1 из 3)")
        for number in (2, 3):
            self.s.key("alt+Next")
            self.wait_marker(RED, places[number - 1], f"page {number} of the scan")
            banner_ends(scan + f" (стр. {number} из 3)")
        self.s.key("alt+Next")
        self.wait_marker(BLUE, (250, 260), "the next file after the scan's last page")
        self.assertIsNone(self.marker_at(RED))
        banner_ends(after)
        # Back: into the scan from its end.
        self.s.key("alt+Prior")
        self.wait_marker(RED, places[2], "the scan's last page, entered from its end")
        banner_ends(scan + " (стр. 3 из 3)")


if __name__ == "__main__":
    unittest.main()
