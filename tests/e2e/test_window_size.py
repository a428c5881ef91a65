"""The resizable window under a real X server: resized the way a window manager does it, the
picture shows more, the banner and the pane span the width and the right-hand controls keep their
distance from the right edge; the size and the maximised state come back at the next start; at a
scale factor of 2 the picture is drawn from device pixels."""

import json
import os
import struct
import unittest
import zlib

from xsession import Session, wait_for

RED = (255, 0, 0)
BLUE = (0, 0, 255)
SKY = (166, 202, 240)    # the banner
PANE = (0, 128, 0)       # the text pane
RED_AT = (300, 200)      # seen in the smallest window
BLUE_AT = (1800, 600)    # seen only in a larger one
# Points on the controls at the banner's right, in the smallest window: (left, top) + a few pixels.
RIGHT_HAND = {"Сохранить текст": (517, 55), "сохранить csv": (581, 28), "?": (546, 27),
              "separator field": (531, 42)}
GROWN = (1920 - 700, 1080 - 556)


def write_rgb_png(path, width, height, rows):
    """A PNG whose rows come from rows(y) as bytes of RGB triples (fast for large pages)."""
    raw = b"".join(b"\0" + rows(y) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 1)))
        f.write(chunk(b"IEND", b""))


def write_marked_page(path):
    """A white 1900 x 950 page (shown at its natural size at the start zoom) with a red square
    at RED_AT and a blue one at BLUE_AT."""
    width, height = 1900, 950

    def rows(y):
        row = bytearray(b"\xff" * 3 * width)
        for colour, (mx, my) in ((RED, RED_AT), (BLUE, BLUE_AT)):
            if my <= y < my + 20:
                row[3 * mx:3 * (mx + 20)] = bytes(colour) * 20
        return bytes(row)
    write_rgb_png(path, width, height, rows)


class WindowSize(unittest.TestCase):
    def session(self, *args):
        s = Session(*args)
        self.addCleanup(s.close)
        return s

    def shapes(self, s):
        """What the screen shows of the layout: the banner's and the pane's boxes, the colours
        of the right-hand controls and where the page's markers are, in client coordinates."""
        left, top = s.origin()

        def client(box):
            return box and (box[0] - left, box[1] - top, box[2] - left, box[3] - top)
        width, height = s.size()
        colours = s.pixels((0, 0, width, 100))
        return {
            "banner": client(s.find_colour(SKY, (left, top, left + width, top + 100))),
            "pane": client(s.find_colour(PANE)),
            "red": client(s.find_colour(RED)),
            "blue": client(s.find_colour(BLUE)),
            "right-hand": {name: colours(x + width - 700, y) for name, (x, y) in
                           RIGHT_HAND.items()},
            "right-hand in layout places": {name: colours(x, y) for name, (x, y) in
                                            RIGHT_HAND.items()},
        }

    def test_resized_by_the_window_manager_and_back(self):
        s = self.session(1920, 1080)
        page = os.path.join(s.docs, "page.png")
        write_marked_page(page)
        with open(s.resume_file, "wb") as f:
            f.write(b"\r\n" + page.encode() + b"\r\n")
        s.start()
        wait_for(lambda: s.find_colour(RED), 20, "the page")
        small = self.shapes(s)
        self.assertIsNone(small["blue"])  # beyond the smallest window
        for name, colour in small["right-hand"].items():
            self.assertNotEqual(colour, SKY, f"{name} is not where the layout puts it")

        s.resize(1920, 1080)
        wait_for(lambda: s.find_colour(BLUE), 10, "the part of the page the larger window shows")
        wait_for(lambda: self.shapes(s)["pane"] != small["pane"], 10, "the pane to follow")
        large = self.shapes(s)
        dx, dy = GROWN
        # The picture stays where it was and shows more of the page.
        self.assertEqual(large["red"], small["red"])
        self.assertEqual(large["blue"][:2], BLUE_AT)
        # The banner stretches to the right edge; the pane too, keeping its distance from the
        # bottom.
        b = small["banner"]
        self.assertEqual(large["banner"], (b[0], b[1], b[2] + dx, b[3]))
        p = small["pane"]
        self.assertEqual(large["pane"], (p[0], p[1] + dy, p[2] + dx, p[3] + dy))
        # The controls at the banner's right went along with the right edge; the banner shows
        # where they were.
        self.assertEqual(large["right-hand"], small["right-hand"])
        for name, colour in large["right-hand in layout places"].items():
            self.assertEqual(colour, SKY, f"{name} stayed behind")

        s.resize(700, 556)
        try:
            wait_for(lambda: self.shapes(s) == small, 10, "the layout's own places")
        except AssertionError:
            self.assertEqual(self.shapes(s), small)

    def kept(self, s):
        try:
            with open(s.settings_file, encoding="utf-8") as f:
                return json.load(f).get("window", {})
        except (OSError, ValueError):
            return {}

    def test_size_and_maximised_state_survive_a_restart(self):
        s = self.session(1920, 1080)
        s.start()
        s.resize(1200, 800)
        wait_for(lambda: self.kept(s) == {"width": 1200, "height": 800, "maximized": False}, 15,
                 f"the size in the settings; they hold {self.kept(s)}")
        s.kill()

        s.start()
        wait_for(lambda: s.size() == (1200, 800), 10, f"the kept size; the window is {s.size()}")
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", s.net_wm_state())
        s.maximise_as_a_window_manager_does()
        # The size kept is still the one the window goes back to.
        wait_for(lambda: self.kept(s) == {"width": 1200, "height": 800, "maximized": True}, 15,
                 f"the maximised state in the settings; they hold {self.kept(s)}")
        s.kill()

        # The next start asks the window manager for a maximised window.
        s.start()
        self.assertTrue({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <=
                        s.net_wm_state(), s.net_wm_state())

    def test_one_pixel_detail_at_scale_factor_2(self):
        s = self.session(2560, 1600)
        s.extra_env = {"QT_SCALE_FACTOR": "2"}
        # A page of one-pixel squares at the start zoom, 950, its height: a page this wide is
        # drawn 3072 x 475 logical pixels, which at a scale factor of 2 are its own pixels.
        page = os.path.join(s.docs, "squares.png")
        width = 6144
        write_rgb_png(page, width, 950,
                      lambda y: (b"\xff\xff\xff\0\0\0" if y % 2 == 0 else
                                 b"\0\0\0\xff\xff\xff") * (width // 2))
        with open(s.resume_file, "wb") as f:
            f.write(b"\r\n" + page.encode() + b"\r\n")
        s.start()
        # Device pixels of the client area between the banner and the pane.
        box = (200, 300, 400, 500)

        def wrong_pixels():
            colour = s.pixels(box)
            return [(x, y, colour(x, y)) for y in range(box[1], box[3])
                    for x in range(box[0], box[2])
                    if colour(x, y) != ((0, 0, 0) if (x + y) % 2 else (255, 255, 255))]
        try:
            wait_for(lambda: not wrong_pixels(), 30, "one-pixel squares on the screen")
        except AssertionError:
            self.fail(f"{len(wrong_pixels())} device pixels differ, first {wrong_pixels()[:5]}")


if __name__ == "__main__":
    unittest.main()
