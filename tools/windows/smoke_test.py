#!/usr/bin/python3
"""Smoke test of the Windows program under Wine, inside Xvfb, driven through the X server.

Usage: tools/windows/smoke_test.py path/to/quillora.exe [--screenshot docs/wine.png]
A Linux build given in place of the .exe runs the same steps without Wine (to try the test).

Checks from the screen and the files: the window appears with its title and a 700 x 556 client
area; a JPEG opened through the dialog is shown, and Alt+PageDown shows the next page of its
folder; a right-click on the picture opens its menu, whose next-page entry pages on, and the
menu key opens it too; a Cyrillic UTF-8 text opened through the dialog, with a line typed below
it, is saved through the dialog as UTF-8 with CR LF; the resume file appears beside the exe,
naming both files with drive letters and backslashes; the program closes without a question,
and settings.json names the pages seen in the same form; killed with unsaved text, and with a
fresh Wine server, the next start offers the text back. What is typed is ASCII: under Wine, Qt
loses Cyrillic letters that xdotool types by remapping keys (Wine's own notepad gets them), so
the Cyrillic comes from a file.
"""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, protocol
from Xlib.error import XError

TITLE = "Quillora  v.2.0"
CLIENT_SIZE = (700, 556)
# Points of the window, from resources/unit1.ui.
OPEN_PICTURE = (69, 61)  # Button1
OPEN_TEXT = (189, 61)  # Button2
SAVE_TEXT = (597, 61)  # Button3
PANE = (350, 420)  # Memo1
PICTURE_PROBE = (300, 250)  # the picture, between the banner and the pane
MENU_CLICK = (120, 160)  # the picture too, clear of the probe's column
PAGE_COLOUR = (208, 32, 32)  # the test's JPEG, one colour
NEXT_PAGE_COLOUR = (32, 32, 208)  # the page after it in the folder
PDF_PAGE_COLOUR = (32, 176, 32)  # the PDF after that: a scan rendered by poppler
OPENED_LINES = ["Привет, мир", "вторая строка"]  # UTF-8 on disk, with LF line ends
TYPED_LINE = "typed here"
KILLED_LINE = "typed before the kill"
STEP_DEADLINE = 60  # seconds; Wine's first start in a fresh prefix is slow


class Failure(Exception):
    pass


def wait_for(what, condition, deadline=STEP_DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


class Session:
    def __init__(self, work):
        self.work = work
        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=os.path.join(work, "prefix"),
            WINEARCH="win64",
            WINEDEBUG="-all",
            # No Mono or Gecko installer dialogs while the prefix is made.
            WINEDLLOVERRIDES="mscoree,mshtml=",
            LC_ALL="C.UTF-8",
        )
        for variable in ("QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME"):
            self.env.pop(variable, None)
        self.xvfb = None
        self.program = None
        self.display = None

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-ac"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"
        self.display = xdisplay.Display(f":{number}")

    def run(self, *command, check=True, **kwargs):
        return subprocess.run(command, env=self.env, check=check, capture_output=True,
                              text=True, **kwargs)

    def prepare_wine(self):
        self.run("wine", "wineboot", "--init", timeout=300)
        # Real Windows has Arial; without it Qt falls back to a serif face.
        self.run("wine", "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "Arial",
                 "/t", "REG_SZ", "/d", "Liberation Sans", "/f", timeout=120)
        self.run("wineserver", "--wait", timeout=120)

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments).stdout.strip()

    def window_named(self, name):
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$",
                         check=False).stdout.split()
        return int(found[0]) if found else None

    def geometry(self, window):
        info = self.display.create_resource_object("window", window)
        geometry = info.get_geometry()
        origin = info.translate_coords(self.display.screen().root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def pixel(self, x, y):
        root = self.display.screen().root
        data = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return data[2], data[1], data[0]  # BGRX

    def click(self, window, point):
        x, y, _, _ = self.geometry(window)
        self.xdotool("mousemove", str(x + point[0]), str(y + point[1]))
        self.xdotool("click", "1")

    def shown_windows(self):
        # Wine maps a top-level X window for each shown window, popups included.
        shown = set()
        for child in self.display.screen().root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable:
                    shown.add(child.id)
            except XError:
                pass  # gone meanwhile
        return shown

    def right_click(self, window, point):
        x, y, _, _ = self.geometry(window)
        self.xdotool("mousemove", str(x + point[0]), str(y + point[1]))
        self.xdotool("click", "3")

    def new_menu(self, before):
        # A window shown since, tall enough for the menu's entries (a tooltip or the pane's
        # own menu is not).
        for candidate in self.shown_windows() - before:
            try:
                geometry = self.display.create_resource_object("window", candidate).get_geometry()
            except XError:
                continue
            if geometry.height > 300 and geometry.width > 100:
                return candidate
        return None

    def focus(self, window):
        # No window manager gives the focus: give it as one would.
        self.xdotool("windowfocus", "--sync", str(window))

    def answer_file_dialog(self, title, path):
        dialog = wait_for(f'the "{title}" dialog', lambda: self.window_named(title))
        self.focus(dialog)
        time.sleep(0.5)  # the name field takes the focus once the dialog is shown
        self.xdotool("key", "ctrl+a")
        self.xdotool("type", "--delay", "40", path)
        time.sleep(0.5)  # the name completion has shown what matches
        self.xdotool("key", "Return")
        wait_for(f'the "{title}" dialog to close', lambda: not self.window_named(title))

    def close_window(self, window):
        # What the close button does: WM_DELETE_WINDOW through WM_PROTOCOLS.
        target = self.display.create_resource_object("window", window)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event)
        self.display.flush()

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
        if self.env.get("WINEPREFIX") and os.path.isdir(self.env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                           capture_output=True)
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait(timeout=10)


def windows_path(unix_path):
    # Wine's drive Z: is the root of the Unix file system.
    return "Z:" + unix_path.replace("/", "\\")


def native_path(unix_path):
    return unix_path


def smoke_test(exe, screenshot):
    work = tempfile.mkdtemp(prefix="quillora-wine-")
    session = Session(work)
    try:
        app = os.path.join(work, "app")
        docs = os.path.join(work, "docs")
        os.makedirs(app)
        os.makedirs(docs)
        under_wine = exe.endswith(".exe")
        program = os.path.join(app, os.path.basename(exe))
        shutil.copy(exe, program)
        system_path = windows_path if under_wine else native_path
        page = os.path.join(docs, "page.jpg")
        next_page = os.path.join(docs, "page2.jpg")
        scan = os.path.join(work, "scan.jpg")
        for path, colour in ((page, PAGE_COLOUR), (next_page, NEXT_PAGE_COLOUR),
                             (scan, PDF_PAGE_COLOUR)):
            subprocess.run(["convert", "-size", "600x800", "xc:rgb(%d,%d,%d)" % colour,
                            "-quality", "95", path], check=True)
        subprocess.run(["img2pdf", scan, "-o", os.path.join(docs, "page3.pdf")], check=True)
        source = os.path.join(docs, "source.txt")
        with open(source, "wb") as f:
            f.write("\n".join(OPENED_LINES).encode())
        text_name = os.path.join(docs, "notes")

        session.start_x()
        if under_wine:
            step("Wine prefix", session.prepare_wine)
        window = start(session, program, app, under_wine)
        x, y, width, height = session.geometry(window)
        check((width, height) == CLIENT_SIZE, f"client area {width} x {height}")
        print(f"ok: window \"{TITLE}\", client area {width} x {height}")
        time.sleep(2)  # the first frame
        if screenshot:
            subprocess.run(["import", "-window", "root", "-crop",
                            f"{width}x{height}+{x}+{y}", "+repage", screenshot],
                           env=session.env, check=True)
            print(f"wrote {screenshot}")

        before = session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1])
        session.focus(window)
        session.click(window, OPEN_PICTURE)
        session.answer_file_dialog("Open existing file", system_path(page))
        shown = wait_for("the JPEG on the screen", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), PAGE_COLOUR))
        print(f"ok: JPEG shown (probe {before} became {shown})")
        session.focus(window)
        session.xdotool("key", "alt+Next")
        wait_for("the next page on the screen", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), NEXT_PAGE_COLOUR))
        print("ok: Alt+PageDown showed the next page of the folder")
        session.xdotool("key", "alt+Next")
        wait_for("the PDF's page on the screen", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), PDF_PAGE_COLOUR))
        print("ok: Alt+PageDown showed the PDF's page, rendered by poppler")
        session.xdotool("key", "alt+Prior")
        wait_for("the JPEG page again", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), NEXT_PAGE_COLOUR))

        # The picture's menu: a right-click opens it, and an entry picked runs its command.
        before_menu = session.shown_windows()
        session.right_click(window, MENU_CLICK)
        menu = wait_for("the picture's menu", lambda: session.new_menu(before_menu))
        shot(session, "1-menu")
        session.xdotool("key", "Down", "Down", "Return")  # its second entry: the next page
        wait_for("the menu to close", lambda: menu not in session.shown_windows())
        wait_for("the next page, chosen in the menu", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), PDF_PAGE_COLOUR))
        print("ok: a right-click on the picture opened its menu; its next-page entry paged on")
        # The menu key, with the focus on the button clicked last, which has no menu of its own.
        session.focus(window)
        before_menu = session.shown_windows()
        session.xdotool("key", "Menu")
        menu = wait_for("the picture's menu by the menu key",
                        lambda: session.new_menu(before_menu))
        session.xdotool("key", "Down", "Down", "Down", "Return")  # the previous page
        wait_for("the menu to close", lambda: menu not in session.shown_windows())
        wait_for("the JPEG page once more", lambda: close_to(
            session.pixel(x + PICTURE_PROBE[0], y + PICTURE_PROBE[1]), NEXT_PAGE_COLOUR))
        print("ok: the menu key opened it too; its previous-page entry paged back")

        shot(session, "1-opened")
        session.focus(window)
        session.click(window, OPEN_TEXT)
        session.answer_file_dialog("Open existing file", system_path(source))
        time.sleep(1)
        session.focus(window)
        session.click(window, PANE)
        session.xdotool("key", "ctrl+End", "Return")
        session.xdotool("type", "--delay", "60", TYPED_LINE)
        shot(session, "2-typed")
        session.click(window, SAVE_TEXT)
        session.answer_file_dialog("Save file as", system_path(text_name))
        saved = text_name + ".txt"
        wait_for("the saved text", lambda: os.path.exists(saved))
        expected = "\r\n".join(OPENED_LINES + [TYPED_LINE]).encode()
        content = read_bytes(saved)
        check(content == expected, f"saved text {content!r}, expected {expected!r}")
        print("ok: Cyrillic text with a typed line saved as UTF-8 with CR LF")

        resume = os.path.join(app, "vellodex.ini")
        wait_for("the resume file beside the exe", lambda: os.path.exists(resume))
        # The page reached by paging is named in the system's form, as a dialog's result is.
        expected = (system_path(saved) + "\r\n" + system_path(next_page) + "\r\n").encode()
        content = read_bytes(resume)
        check(content == expected, f"resume file {content!r}, expected {expected!r}")
        print("ok: resume file beside the exe, naming both files"
              + (" with drive letters and backslashes" if under_wine else ""))

        session.close_window(window)
        code = wait_for_exit(session.program)
        check(code == 0, f"exit code {code}")
        print("ok: closed without a question")

        if under_wine:
            # The pages seen are remembered by their names in the system's form too.
            settings = glob.glob(os.path.join(session.env["WINEPREFIX"], "drive_c", "users", "*",
                                              "AppData", "Local", "Quillora", "settings.json"))
            check(settings, "no settings.json in the Wine prefix")
            with open(settings[0], encoding="utf-8") as file:
                views = json.load(file).get("pageViews", [])
            named = sorted(view.get("path", "") for view in views)
            expected = sorted(system_path(path) for path in (page, next_page))
            check(all(name in named for name in expected) and
                  all(name.startswith("Z:\\") and "/" not in name for name in named),
                  f"settings.json names the pages {named}, expected {expected} among them")
            print("ok: settings.json names the pages seen with drive letters and backslashes")

        # Killed with unsaved text, then a fresh Wine server, which numbers its processes from
        # the start again: the next start gets the killed window's process id and must still
        # take its copy for one left over (told by a lock the system dropped, not by the id).
        if under_wine:
            session.run("wineserver", "--wait", check=False, timeout=120)
        window = start(session, program, app, under_wine)
        session.focus(window)
        session.click(window, PANE)
        session.xdotool("key", "ctrl+End", "Return")
        session.xdotool("type", "--delay", "60", KILLED_LINE)
        time.sleep(4)  # the copy is taken two seconds after the last key
        session.program.kill()
        session.program.wait()
        if under_wine:
            session.run("wineserver", "-k", check=False)
            session.run("wineserver", "--wait", check=False, timeout=120)
        session.program = None
        start(session, program, app, under_wine)
        question = wait_for("the question about the killed window's text",
                            lambda: session.window_named("Quillora"))
        session.focus(question)
        session.xdotool("key", "Return")  # restores
        wait_for("the question to close", lambda: not session.window_named("Quillora"))
        window = session.window_named(TITLE)
        session.focus(window)
        session.click(window, PANE)
        time.sleep(1)  # apart from the double-click
        session.xdotool("click", "--repeat", "2", "1")  # the quick save of the restored text
        expected = "\r\n".join(OPENED_LINES + [TYPED_LINE, KILLED_LINE]).encode()
        wait_for("the restored text quick-saved", lambda: read_bytes(saved) == expected)
        print("ok: after a kill and a fresh Wine server the next start offered the text back")
        session.close_window(window)
        wait_for_exit(session.program)
        return True
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        keep = os.path.join(tempfile.gettempdir(), "quillora-wine-failure.png")
        if session.display:
            subprocess.run(["import", "-window", "root", keep], env=session.env, check=False)
            print(f"screen at the failure: {keep}", file=sys.stderr)
        return False
    finally:
        session.stop()
        shutil.rmtree(work, ignore_errors=True)


def start(session, program, app, under_wine):
    session.program = subprocess.Popen(["wine", program] if under_wine else [program],
                                       cwd=app, env=session.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return wait_for("the window", lambda: session.window_named(TITLE))


def shot(session, name):
    folder = os.environ.get("QUILLORA_SMOKE_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")],
                       env=session.env, check=False)


def step(name, action):
    started = time.monotonic()
    action()
    print(f"{name}: {time.monotonic() - started:.0f} s")


def check(condition, message):
    if not condition:
        raise Failure(message)


def close_to(colour, expected, tolerance=24):
    return colour if all(abs(a - b) <= tolerance for a, b in zip(colour, expected)) else None


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def wait_for_exit(program):
    # A question box would keep the program running past the deadline.
    try:
        return program.wait(timeout=STEP_DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not close (a question, or a hang)") from None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe")
    parser.add_argument("--screenshot", help="save the window at start to this PNG")
    arguments = parser.parse_args()
    return 0 if smoke_test(os.path.abspath(arguments.exe), arguments.screenshot) else 1


if __name__ == "__main__":
    sys.exit(main())
