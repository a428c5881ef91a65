"""Paging through a folder and turning the page under a real X server: the keys reach the
window through the X server whatever has the focus, and the screen shows the turned page. The
keys work by their place with the Russian layout active too."""

import os
import time
import unittest

from xsession import Accessibility, Session, wait_for, write_png, write_tiff

PANE = (350, 425)  # the text pane, in the window's client area

RED = (255, 0, 0)
BLUE = (0, 0, 255)
GREEN = (0, 160, 0)
PAGE = (600, 500)  # drawn at its natural size at the start zoom
SIDE = 20          # the marker's side


def marked(colour, at):
    """A white page's pixels with a square marker of this colour at `at`, clear of banner and
    pane."""
    mx, my = at
    return lambda x, y: colour if mx <= x < mx + SIDE and my <= y < my + SIDE else (255, 255, 255)


def write_page(path, colour, at, size=PAGE, side=SIDE):
    """A white page with a square marker of this colour at `at`, clear of banner and pane."""
    mx, my = at
    write_png(path, *size, lambda x, y: colour if mx <= x < mx + side and my <= y < my + side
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
        first, second, third = (300, 200), (200, 220), (120, 260)
        page1 = os.path.join(self.s.docs, "page1.png")
        page2 = os.path.join(self.s.docs, "page2.png")
        write_page(page1, RED, first)
        write_page(page2, BLUE, second)
        write_page(os.path.join(self.s.docs, "page3.png"), GREEN, third)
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

        # The turn stays for the pages not seen before…
        self.s.key("alt+Next")
        self.wait_marker(GREEN, turned_clockwise(third), "the next page, still turned")
        # …while a page seen before comes back as it was left.
        self.s.key("alt+Prior")
        self.wait_marker(BLUE, turned_clockwise(second), "the page before, as it was left")
        self.s.key("alt+Prior")
        self.wait_marker(RED, first, "the first page, as it was left: upright")

        self.s.key("ctrl+r")
        self.wait_marker(RED, turned_clockwise(first), "the first page turned by Ctrl+R")
        self.s.key("ctrl+shift+r")
        self.wait_marker(RED, first, "the page turned back by Ctrl+Shift+R")

    def test_keys_by_place_with_the_russian_layout(self):
        at = (300, 200)
        page1 = os.path.join(self.s.docs, "page1.png")
        write_page(page1, RED, at)
        # Taller than the start zoom's 950 pixels, so that a zoom step shows.
        write_page(os.path.join(self.s.docs, "page2.png"), BLUE, (60, 200), (200, 1200), 40)
        notes = os.path.join(self.s.docs, "notes.txt")
        open(notes, "wb").close()
        with open(self.s.resume_file, "wb") as f:
            f.write(notes.encode() + b"\r\n" + page1.encode() + b"\r\n")
        self.s.start()
        self.s.use_layouts("ru,us")
        self.wait_marker(RED, at, "the first page")

        # The keys of "ghbdtn" type "привет" on the Russian layout; Ctrl+S on the same keys.
        self.s.click(*PANE)
        for key in "ghbdtn":
            self.s.press(key)
        self.s.press("ctrl", "s")
        expected = "привет".encode()
        wait_for(lambda: open(notes, "rb").read() == expected, 10,
                 f"the quick save of {expected!r}")

        self.s.press("ctrl", "r")
        self.wait_marker(RED, turned_clockwise(at), "the page turned by Ctrl+R")
        self.s.press("ctrl", "shift", "r")
        self.wait_marker(RED, at, "the page turned back by Ctrl+Shift+R")

        self.s.press("alt", "Next")
        before = wait_for(lambda: self.s.find_colour(BLUE), 10, "the next page by Alt+PageDown")
        self.assertIsNone(self.s.find_colour(RED))
        self.s.press("ctrl", "equal")
        wait_for(lambda: (box := self.s.find_colour(BLUE)) and
                 box[2] - box[0] > before[2] - before[0], 10, "the page zoomed in by Ctrl+=")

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
        self.s.use_layouts("ru,us")  # the keys by their place, with the Russian layout active
        a11y = Accessibility(self.s)
        self.wait_marker(RED, places[0], "the scan's first page")

        def banner_ends(suffix):
            wait_for(lambda: (a11y.banner_name() or "").endswith(suffix), 20,
                     f"the banner ending in {suffix!r}, read {a11y.banner_name()!r}")

        banner_ends(scan + " (стр. 1 из 3)")
        for number in (2, 3):
            self.s.press("alt", "Next")
            self.wait_marker(RED, places[number - 1], f"page {number} of the scan")
            banner_ends(scan + f" (стр. {number} из 3)")
        self.s.press("alt", "Next")
        self.wait_marker(BLUE, (250, 260), "the next file after the scan's last page")
        self.assertIsNone(self.marker_at(RED))
        banner_ends(after)
        # Back: into the scan from its end.
        self.s.press("alt", "Prior")
        self.wait_marker(RED, places[2], "the scan's last page, entered from its end")
        banner_ends(scan + " (стр. 3 из 3)")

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
