"""Picture adjustments under a real X server: the keys reach the window whatever has the focus,
the screen shows a faded page stretched, inverted and back as it is, the adjustments come back
on the next page and at the next start, the picture file stays untouched, and the picture's menu
lists its commands with their keys for assistive tools without disturbing the drag or the pane."""

import json
import os
import unittest

from Xlib import X

from xsession import Accessibility, Session, keep_failure_evidence, read, wait_for, write_png

PANE = (350, 425)       # the text pane
PICTURE = (150, 200)    # bare picture, between the banner and the pane
PAGE = (600, 500)       # drawn at its natural size at the start zoom
INK_AT = (100, 120)     # on a line of ink, clear of the banner and the pane
PAPER_AT = (100, 126)   # between two lines
MARKER = (300, 200)     # the red square of the marked page
RED = (255, 0, 0)
CYAN = (0, 255, 255)    # red inverted


def write_faded_page(path, ink, paper):
    """Lines of ink on paper, as a faded handwritten page: about a fifth of it is ink."""
    write_png(path, *PAGE, lambda x, y: (ink,) * 3
              if 40 <= x < 560 and y >= 120 and (y - 120) % 12 < 3 else (paper,) * 3)


def write_marked_page(path):
    mx, my = MARKER
    write_png(path, *PAGE, lambda x, y: RED if mx <= x < mx + 20 and my <= y < my + 20
              else (255, 255, 255))


class Adjustments(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)

    def tearDown(self):
        keep_failure_evidence(self, self.s)

    def grey_at(self, point):
        """The grey tone on screen at a point of the window's client area (r, g, b equal)."""
        x, y = self.s.at(*point)
        data = self.s.screen_root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        b, g, r = data[0], data[1], data[2]
        return r if r == g == b else (r, g, b)

    def wait_tones(self, ink, paper, what):
        wait_for(lambda: (self.grey_at(INK_AT), self.grey_at(PAPER_AT)) == (ink, paper), 10,
                 f"{what}: ink {ink} and paper {paper} on screen, seen "
                 f"{self.grey_at(INK_AT)} and {self.grey_at(PAPER_AT)}")

    def settings(self):
        try:
            with open(os.path.join(self.s.root, "config", "Quillora", "settings.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def test_faded_page_levels_invert_reset_and_next_start(self):
        page1 = os.path.join(self.s.docs, "page1.png")
        page2 = os.path.join(self.s.docs, "page2.png")
        write_faded_page(page1, 170, 200)
        write_faded_page(page2, 90, 150)
        pictures = {page: read(page) for page in (page1, page2)}
        resume = b"\r\n" + page1.encode() + b"\r\n"
        with open(self.s.resume_file, "wb") as f:
            f.write(resume)
        self.s.start()
        self.wait_tones(170, 200, "the faded page as it is")

        self.s.click(*PANE)  # the keys work also where text is typed
        self.s.key("ctrl+l")
        self.wait_tones(0, 255, "auto levels")
        self.s.key("ctrl+i")
        self.wait_tones(255, 0, "auto levels, inverted")
        self.s.key("ctrl+0")
        self.wait_tones(170, 200, "everything reset")
        self.s.key("ctrl+i")
        self.wait_tones(85, 55, "inverted: 255 - v")
        self.s.key("ctrl+i", "ctrl+l")
        self.wait_tones(0, 255, "auto levels again")

        # The next page keeps them, stretched by its own tones.
        self.s.key("alt+Next")
        self.wait_tones(0, 255, "the next page with auto levels")
        wait_for(lambda: self.settings().get("adjustments", {}).get("autoLevels") is True, 10,
                 "the settings to keep auto levels")

        # Killed, started again: the resume file brings the first page back, auto levels with it.
        self.s.kill()
        self.s.start()
        self.wait_tones(0, 255, "the first page at the next start")
        for page, content in pictures.items():
            self.assertEqual(read(page), content, f"{page} was written")
        self.assertEqual(read(self.s.resume_file), resume)

    def test_keys_by_their_place_with_the_russian_layout(self):
        page = os.path.join(self.s.docs, "page1.png")
        write_faded_page(page, 170, 200)
        # A text bound from the start, with LF line ends: a quick save writes it with CR LF.
        text = os.path.join(self.s.docs, "text.txt")
        with open(text, "wb") as f:
            f.write("первая строка\nвторая".encode())
        with open(self.s.resume_file, "wb") as f:
            f.write(text.encode() + b"\r\n" + page.encode() + b"\r\n")
        self.s.start()
        self.wait_tones(170, 200, "the faded page as it is")
        self.s.use_layouts("ru,us")  # Russian active: the keys give Cyrillic letters
        self.s.click(*PANE)
        self.s.press("ctrl", "l")  # Ctrl+Д
        self.wait_tones(0, 255, "auto levels by Ctrl+Д")
        self.s.press("ctrl", "i")  # Ctrl+Ш
        self.wait_tones(255, 0, "inverted by Ctrl+Ш")
        # Each step key twice one way and once back, so that every one of them shows.
        for key in ("g", "bracketright", "bracketright", "bracketleft", "period", "period",
                    "comma", "9", "9", "8"):
            self.s.press("ctrl", key)
        expected = {"autoLevels": True, "invert": True, "grey": True, "contrast": 1,
                    "brightness": 1, "gamma": 1}
        wait_for(lambda: self.settings().get("adjustments") == expected, 10,
                 f"the settings {expected}, found {self.settings().get('adjustments')}")
        self.s.press("ctrl", "0")
        self.wait_tones(170, 200, "everything reset by Ctrl+0")
        # None of the keys typed into the pane: its quick save (Ctrl+Ы) writes the text as it was.
        self.s.press("ctrl", "s")
        saved = "первая строка\r\nвторая".encode()
        wait_for(lambda: read(text) == saved, 10, f"the text saved unchanged, found {read(text)}")

    def test_menu_lists_commands_with_keys_and_keeps_drag_and_pane(self):
        page = os.path.join(self.s.docs, "marked.png")
        write_marked_page(page)
        with open(self.s.resume_file, "wb") as f:
            f.write(b"\r\n" + page.encode() + b"\r\n")
        a11y = Accessibility(self.s)
        # Listening before the start: a program learns of listeners asynchronously and sends no
        # events for one that registered while its menu was already opening.
        a11y.watch_popup_menus()
        self.s.start()
        wait_for(lambda: self.s.find_colour(RED), 10, "the red marker")
        self.s.key("ctrl+i")
        before = wait_for(lambda: self.s.find_colour(CYAN), 10, "the marker inverted")

        self.s.click(*PICTURE, button=3)
        wait_for(self.s.other_windows, 10, "the picture's menu")
        entries = a11y.menu_entries(a11y.popup_menu())
        listed = {name: key for name, key, _ in entries}
        checked = {name for name, _, on in entries if on}
        expected = {
            "Следующая страница": "Alt+PgDown",
            "Предыдущая страница": "Alt+PgUp",
            "Повернуть по часовой стрелке": "Ctrl+R",
            "Повернуть против часовой стрелки": "Ctrl+Shift+R",
            "Крупнее": "Ctrl++",
            "Мельче": "Ctrl+-",
            "По ширине": "Ctrl+Alt+W",
            "По высоте": "Ctrl+Alt+H",
            "Автоуровни": "Ctrl+L",
            "Негатив": "Ctrl+I",
            "Оттенки серого": "Ctrl+G",
            "Контраст больше": "Ctrl+]",
            "Контраст меньше": "Ctrl+[",
            "Светлее": "Ctrl+.",
            "Темнее": "Ctrl+,",
            "Полутона светлее (гамма)": "Ctrl+9",
            "Полутона темнее (гамма)": "Ctrl+8",
            "Сбросить настройки изображения": "Ctrl+0",
        }
        for name, key in expected.items():
            self.assertIn(name, listed)
            self.assertEqual(listed[name], key, name)
        self.assertIn("Открыть фото", listed)
        self.assertEqual(checked, {"Негатив"})  # the switch that is on, as screen readers say

        self.s.key("Escape")
        wait_for(lambda: not self.s.other_windows(), 5, "the menu to close")
        self.assertEqual(self.s.find_colour(CYAN), before)  # the menu moved nothing

        # The drag is as ever, with the picture inverted.
        self.s.drag(*PICTURE, 100, 40)
        after = wait_for(lambda: (m := self.s.find_colour(CYAN)) != before and m, 5,
                         "the picture to move")
        self.assertEqual((after[0] - before[0], after[1] - before[1]), (100, 40))

        # The pane takes typing as before, and its own right-click menu is its own.
        self.s.click(*PANE)
        self.s.key("ctrl+End")
        self.s.type(" ok")
        pane = a11y.find(lambda n: n.name == "Текст расшифровки")
        wait_for(lambda: pane.queryText().getText(0, -1).endswith(" ok"), 10,
                 "the typed text in the pane")
        self.s.click(*PANE, button=3)
        pane_menu = [name for name, _, _ in a11y.menu_entries(a11y.popup_menu(seen=1))]
        self.assertTrue(any(name.startswith("Paste") for name in pane_menu), pane_menu)
        self.assertNotIn("Автоуровни", pane_menu)
        self.s.key("Escape")
        wait_for(lambda: not self.s.other_windows(), 5, "the pane's menu to close")
        self.assertEqual(self.s.find_colour(CYAN), after)


if __name__ == "__main__":
    unittest.main()
