"""Fit to width under a real X server: Ctrl+Alt+W, pressed by its place with the Russian layout
active, draws the page from the window's left edge to its right edge, as the screen shows."""

import os
import unittest

from xsession import Session, keep_failure_evidence, wait_for, write_png

PICTURE = (150, 200)  # bare picture, between the banner and the pane
PANE = (350, 425)     # the text pane
PAGE = (1800, 1200)   # wider than the window at the start zoom
EDGE = 60             # the width of the coloured strips along the page's sides
GREEN = (0, 255, 0)   # the page's left strip
BLUE = (0, 0, 255)    # its right strip


def write_edged_page(path):
    width = PAGE[0]
    write_png(path, *PAGE, lambda x, y: GREEN if x < EDGE else BLUE if x >= width - EDGE
              else (255, 255, 255))


class FitWidth(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    def edges(self):
        """The page's left and right edges on screen, by its strips, or None where unseen."""
        green, blue = self.s.find_colour(GREEN), self.s.find_colour(BLUE)
        return (green[0] if green else None, blue[2] if blue else None)

    def test_page_edges_at_the_window_edges(self):
        page = os.path.join(self.s.docs, "page.png")
        write_edged_page(page)
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + page.encode() + b"\r\n")
        self.s.start()
        self.s.use_layouts("ru,us")  # the key by its place, with the Russian layout active
        left, _ = self.s.origin()
        width, _ = self.s.size()
        wait_for(lambda: self.edges()[0] == left, 10, "the page at the window's left")
        self.assertIsNone(self.edges()[1], "the page's right edge beyond the window at first")

        self.s.drag(*PICTURE, 90, 0)
        wait_for(lambda: self.edges()[0] == left + 90, 10,
                 f"the page dragged right, its edges at {self.edges()}")

        self.s.click(*PANE)  # the key works where text is typed
        self.s.press("ctrl", "alt", "w")
        wait_for(lambda: self.edges() == (left, left + width), 10,
                 f"the page's edges at the window's {(left, left + width)}, "
                 f"seen {self.edges()}")


if __name__ == "__main__":
    unittest.main()
