"""The built program under a real X server: Xvfb, input through XTest (xdotool), the screen
through XGetImage, and the accessibility bus (AT-SPI).

Each Session starts its own Xvfb on a display number nobody else uses (-displayfd), its own
D-Bus session bus (which starts the accessibility bus on demand), and a copy of the program in a
fresh folder, so that the resume file lands there and nowhere else.
"""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

from Xlib import X, Xatom, display as xdisplay
from Xlib.ext import xinput, xtest
from Xlib.protocol import rq

PROGRAM = os.environ.get("QUILLORA_EXE", "")
TITLE = "Quillora  v.2.0"


def _physical_keys():
    """X keycodes (evdev code + 8) of the keys a test presses, named as on the US layout."""
    codes = {"ctrl": 37, "alt": 64, "shift": 50, "Escape": 9, "BackSpace": 22, "Tab": 23,
             "Return": 36, "space": 65, "Home": 110, "Up": 111, "Prior": 112, "Left": 113,
             "Right": 114, "End": 115, "Down": 116, "Next": 117, "Delete": 119,
             "minus": 20, "equal": 21, "bracketleft": 34, "bracketright": 35, "semicolon": 47,
             "apostrophe": 48, "grave": 49, "backslash": 51, "comma": 59, "period": 60,
             "slash": 61}
    for first, row in ((10, "1234567890"), (24, "qwertyuiop"), (38, "asdfghjkl"),
                       (52, "zxcvbnm")):
        codes.update((name, first + place) for place, name in enumerate(row))
    return codes


PHYSICAL_KEYS = _physical_keys()


class _XkbUseExtension(rq.ReplyRequest):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(0), rq.RequestLength(),
                         rq.Card16("wanted_major"), rq.Card16("wanted_minor"))
    _reply = rq.Struct(rq.ReplyCode(), rq.Bool("supported"), rq.Card16("sequence_number"),
                       rq.ReplyLength(), rq.Card16("server_major"), rq.Card16("server_minor"),
                       rq.Pad(20))


class _XkbLatchLockState(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(5), rq.RequestLength(),
                         rq.Card16("device_spec"), rq.Card8("affect_mod_locks"),
                         rq.Card8("mod_locks"), rq.Bool("lock_group"), rq.Card8("group_lock"),
                         rq.Card8("affect_mod_latches"), rq.Card8("mod_latches"), rq.Pad(1),
                         rq.Bool("latch_group"), rq.Int16("group_latch"))


def wait_for(condition, timeout=10.0, what="condition"):
    """Polls until condition() gives a true value, which is returned; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def read(path):
    """A file's bytes."""
    with open(path, "rb") as f:
        return f.read()


def keep_failure_evidence(test, session):
    """From a test's tearDown: when that test failed, the program's log is printed and the
    screen is left in E2E_SHOTS for a person to look at."""
    result = getattr(getattr(test, "_outcome", None), "result", None)
    errors = getattr(result, "failures", []) + getattr(result, "errors", [])
    if any(failed is test for failed, _ in errors):
        print(session.log_tail())
        session.screenshot(os.path.join(os.environ.get("E2E_SHOTS", "/tmp"),
                                        f"e2e-{test._testMethodName}.png"))


def write_png(path, width, height, pixel):
    """A small RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(
        b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows)))
        f.write(chunk(b"IEND", b""))


def write_tiff(path, width, height, pages):
    """A TIFF of several pages, uncompressed RGB, one strip each; pages is a list of pixel(x, y)
    functions giving (r, g, b)."""
    out = bytearray(b"II*\0" + struct.pack("<I", 0))
    link = 4  # where the offset of the next directory goes
    for pixel in pages:
        strip = len(out)
        out += bytes(c for y in range(height) for x in range(width) for c in pixel(x, y))
        count = len(out) - strip
        if len(out) % 2:
            out += b"\0"
        bits = len(out)
        out += struct.pack("<HHH", 8, 8, 8)
        struct.pack_into("<I", out, link, len(out))
        entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, bits), (259, 3, 1, 1),
                   (262, 3, 1, 2), (273, 4, 1, strip), (277, 3, 1, 3), (278, 4, 1, height),
                   (279, 4, 1, count), (284, 3, 1, 1)]
        out += struct.pack("<H", len(entries))
        for tag, kind, n, value in entries:
            out += struct.pack("<HHI", tag, kind, n)
            out += struct.pack("<HH", value, 0) if kind == 3 and n == 1 else struct.pack("<I", value)
        link = len(out)
        out += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(out)


class Session:
    """One X server, one session bus and one run of the program in its own folder."""

    def __init__(self, width=1280, height=1024):
        if not PROGRAM:
            raise RuntimeError("QUILLORA_EXE names no program")
        self.root = tempfile.mkdtemp(prefix="quillora-e2e-")
        self.program_folder = os.path.join(self.root, "program")
        self.docs = os.path.join(self.root, "docs")
        os.makedirs(self.program_folder)
        os.makedirs(self.docs)
        self.program = os.path.join(self.program_folder, "quillora")
        shutil.copy2(PROGRAM, self.program)
        self.resume_file = os.path.join(self.program_folder, "vellodex.ini")
        self.settings_file = os.path.join(self.root, "config", "Quillora", "settings.json")
        self.process = None
        self.extra_env = {}  # for the program: a scale factor, for instance
        self._start_x(width, height)
        self._start_bus()

    # --- the servers ------------------------------------------------------------------------

    def _start_x(self, width, height):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display_name = ":" + number
        self.x = xdisplay.Display(self.display_name)
        self.screen_root = self.x.screen().root

    def _start_bus(self):
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=self.environment(with_bus=False))
        self.bus_address = self.bus.stdout.readline().strip()

    def environment(self, with_bus=True):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": self.root,
            "DISPLAY": self.display_name,
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_QPA_PLATFORMTHEME": "",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        for keep in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if keep in os.environ:
                env[keep] = os.environ[keep]
        # libxkbcommon-x11 hands strndup a buffer without a final NUL when Qt connects to the X
        # server; the strict string checks flag that system library at once, before any of ours.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = ":".join(
                option for option in env["ASAN_OPTIONS"].split(":")
                if not option.startswith("strict_string_checks"))
        if with_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    # --- the program ------------------------------------------------------------------------

    def start(self):
        """Starts the program and waits for its main window; returns the window."""
        # Its messages go to a file: a pipe nobody reads would block it once full.
        self.log = os.path.join(self.root, "program.log")
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen([self.program], cwd=self.docs,
                                            env={**self.environment(), **self.extra_env},
                                            stdout=log, stderr=log)
        # Generous: a sanitizer build on a loaded machine starts slowly.
        self.window = wait_for(self._main_window, 120, "the main window")
        # Without a window manager nobody gives the focus: give it as one would.
        self.focus(self.window)
        return self.window

    def log_tail(self, lines=20):
        try:
            with open(self.log, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except (AttributeError, OSError):
            return ""

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()

    def close(self):
        self.kill()
        for server in (self.bus, self.xvfb):
            if server.poll() is None:
                server.terminate()
                try:
                    server.wait(5)
                except subprocess.TimeoutExpired:
                    server.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- windows ----------------------------------------------------------------------------

    def mapped_windows(self):
        """The top-level windows on the screen (without a window manager: the root's children)."""
        shown = []
        for window in self.screen_root.query_tree().children:
            if window.get_attributes().map_state == X.IsViewable:
                shown.append(window)
        return shown

    def title(self, window):
        name = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"),
                                        self.x.intern_atom("UTF8_STRING"))
        return name.value.decode("utf-8") if name else (window.get_wm_name() or "")

    def _main_window(self):
        for window in self.mapped_windows():
            if self.title(window) == TITLE:
                return window
        return None

    def other_windows(self):
        """Mapped windows besides the main one: dialogs, popups, tooltips."""
        return [w for w in self.mapped_windows() if w.id != self.window.id]

    def origin(self, window=None):
        """The window's client area's top-left corner on the screen."""
        window = window or self.window
        position = window.translate_coords(self.screen_root, 0, 0)
        return -position.x, -position.y

    def size(self, window=None):
        geometry = (window or self.window).get_geometry()
        return geometry.width, geometry.height

    def focus(self, window):
        self.xdo("windowfocus", "--sync", str(window.id))

    def resize(self, width, height):
        """Resizes the main window the way a window manager does, and waits until it has the
        size (its client area). A window that would leave the screen goes to its top-left
        corner first, as a window manager keeps it on the screen."""
        left, top = self.origin()
        screen = self.screen_root.get_geometry()
        if left + width > screen.width or top + height > screen.height:
            self.xdo("windowmove", "--sync", str(self.window.id), "0", "0")
        self.xdo("windowsize", str(self.window.id), str(width), str(height))
        wait_for(lambda: self.size() == (width, height), 10, f"the window at {width} x {height}")

    def net_wm_state(self, window=None):
        """The names in the window's _NET_WM_STATE (what it asks of a window manager, or what
        one has done to it)."""
        prop = (window or self.window).get_full_property(self.x.intern_atom("_NET_WM_STATE"),
                                                         X.AnyPropertyType)
        return {self.x.get_atom_name(atom) for atom in (prop.value if prop else [])}

    def maximise_as_a_window_manager_does(self):
        """Marks the window maximised and gives it the whole screen, as a window manager does on
        a click of the maximise button (there is none under this Xvfb)."""
        atoms = [self.x.intern_atom(name) for name in
                 ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")]
        self.window.change_property(self.x.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32, atoms)
        self.x.sync()
        geometry = self.screen_root.get_geometry()
        self.resize(geometry.width, geometry.height)

    # --- input through the X server ---------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], check=True, env=self.environment(with_bus=False))

    def at(self, x, y):
        """A point in the main window's client coordinates, on the screen."""
        left, top = self.origin()
        return left + x, top + y

    def move_to(self, x, y):
        target = self.at(x, y)
        # xdotool's --sync waits for a motion that never comes when the pointer is there already.
        pointer = self.screen_root.query_pointer()
        if (pointer.root_x, pointer.root_y) != tuple(target):
            self.xdo("mousemove", "--sync", *map(str, target))

    def click(self, x, y, button=1, repeat=1):
        self.move_to(x, y)
        self.xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))

    def drag(self, x, y, dx, dy, steps=10):
        self.move_to(x, y)
        self.xdo("mousedown", "1")
        for step in range(1, steps + 1):
            self.move_to(x + dx * step // steps, y + dy * step // steps)
            time.sleep(0.02)
        self.xdo("mouseup", "1")

    def type(self, text):
        # ASCII only: xdotool types other characters by remapping a key for each, which races
        # with the program's reading of the new keymap on a loaded machine.
        assert text.isascii(), text
        self.xdo("type", "--delay", "30", text)

    def key(self, *keys):
        # xdotool finds each symbol in whichever layout has it and switches to that layout for
        # the key: "ctrl+s" is a Latin s even with the Russian layout active. Keys by their
        # place, as a person presses them, go through press().
        self.xdo("key", "--delay", "50", *keys)

    def press(self, *keys):
        """One chord of physical keys, named as on the US layout ("ctrl", "s") or given as X
        keycodes: pressed in order, released in reverse, through XTest. What they give is up
        to the active layout: press("s") types "ы" with the Russian one."""
        codes = [PHYSICAL_KEYS[key] if isinstance(key, str) else key for key in keys]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()
        time.sleep(0.05)

    def use_layouts(self, layouts="ru,us"):
        """Switches the running X server's keyboard to these layouts, the first one active:
        "ru,us" is a person typing Russian with a Latin layout beside it. The program, running
        or not, reads the new keymap from the server."""
        env = self.environment(with_bus=False)
        subprocess.run(["setxkbmap", "-layout", layouts], check=True, env=env)
        # Every keyboard device has a keymap of its own, and the core keyboard takes the one of
        # the device a key came from: the keys sent through XTest must see the new one too.
        names = layouts.split(",")
        expected = "+".join(names[:1] + [f"{name}:{group}"
                                         for group, name in enumerate(names[1:], 2)])
        for device in self.x.xinput_query_device(xinput.AllDevices).devices:
            if device.use in (xinput.MasterKeyboard, xinput.SlaveKeyboard):
                keymap = subprocess.run(["xkbcomp", "-i", str(device.deviceid),
                                         self.display_name, "-"], env=env, check=True,
                                        capture_output=True, text=True).stdout
                if f"+{expected}" not in keymap:
                    raise AssertionError(f"{device.name} did not take the layouts {layouts}")
        # The first layout active, whatever group was locked before.
        opcode = self.x.query_extension("XKEYBOARD").major_opcode
        _XkbUseExtension(display=self.x.display, opcode=opcode, wanted_major=1, wanted_minor=0)
        _XkbLatchLockState(display=self.x.display, opcode=opcode, device_spec=0x100,
                           affect_mod_locks=0, mod_locks=0, lock_group=True, group_lock=0,
                           affect_mod_latches=0, mod_latches=0, latch_group=False,
                           group_latch=0)
        self.x.sync()

    # --- the screen -------------------------------------------------------------------------

    def pixels(self, box):
        """The colours of a box (left, top, right, bottom) in the main window's client
        coordinates: a function of (x, y) in the same coordinates giving (r, g, b)."""
        left, top = self.at(box[0], box[1])
        width, height = box[2] - box[0], box[3] - box[1]
        data = self.screen_root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // height

        def pixel(x, y):
            at = (y - box[1]) * stride + 4 * (x - box[0])
            b, g, r = data[at:at + 3]
            return r, g, b
        return pixel

    def find_colour(self, rgb, box=None):
        """The bounding box (left, top, right, bottom) of the pixels of exactly this colour within
        box (screen coordinates; the main window's client area by default), or None."""
        if box is None:
            left, top = self.origin()
            width, height = self.size()
            box = (left, top, left + width, top + height)
        left, top, right, bottom = box
        image = self.screen_root.get_image(left, top, right - left, bottom - top, X.ZPixmap,
                                           0xFFFFFFFF)
        data = image.data
        stride = len(data) // (bottom - top)
        wanted = bytes((rgb[2], rgb[1], rgb[0]))  # little-endian BGRX
        found = None
        for row in range(bottom - top):
            line = data[row * stride:row * stride + (right - left) * 4]
            column = line.find(wanted)
            while column >= 0 and column % 4 != 0:
                column = line.find(wanted, column + 1)
            if column < 0:
                continue
            x = left + column // 4
            if found is None:
                found = [x, top + row, x + 1, top + row + 1]
            found[0] = min(found[0], x)
            found[3] = top + row + 1
            last = line.rfind(wanted)
            while last >= 0 and last % 4 != 0:
                last = line.rfind(wanted, 0, last)
            found[2] = max(found[2], left + last // 4 + 1)
        return tuple(found) if found else None

    def screenshot(self, path):
        """The whole screen as a PNG, for a person to look at when a test fails."""
        width, height = self.screen_root.get_geometry().width, self.screen_root.get_geometry().height
        data = self.screen_root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // height

        def pixel(x, y):
            b, g, r = data[y * stride + 4 * x:y * stride + 4 * x + 3]
            return r, g, b

        write_png(path, width, height, pixel)


class Accessibility:
    """Reads the program's accessible objects over the session's accessibility bus."""

    def __init__(self, session):
        # pyatspi binds to the session bus named in the environment when it is first imported.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.bus_address
        os.environ["DISPLAY"] = session.display_name
        import pyatspi  # noqa: E402
        self.pyatspi = pyatspi

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name.lower() == "quillora":
                return app
        return None

    def find(self, predicate, node=None, depth=0):
        node = node or self.application()
        if node is None or depth > 8:
            return None
        if predicate(node):
            return node
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                found = self.find(predicate, child, depth + 1)
                if found is not None:
                    return found
        return None

    def banner_name(self):
        """The banner's accessible name: its caption."""
        label_roles = (self.pyatspi.ROLE_LABEL, self.pyatspi.ROLE_STATIC)
        banner = self.find(lambda n: n.getRole() in label_roles
                           and n.description == "Строка состояния")
        return banner.name if banner is not None else None

    def watch_popup_menus(self):
        """From now on, keeps the popup menus that show: they are no children of the application
        on the bus, and come to light only through their events."""
        self.popup_menus = []

        def shown(event):
            if event.detail1 and event.source.getRole() == self.pyatspi.ROLE_POPUP_MENU:
                self.popup_menus.append(event.source)

        self._popup_listener = shown
        self.pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")

    def popup_menu(self, seen=0, timeout=10):
        """The popup menu shown last since watch_popup_menus(), once more than `seen` have shown
        (their events come through the GLib main loop)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()

        def arrived():
            while context.iteration(False):
                pass
            return self.popup_menus[-1] if len(self.popup_menus) > seen else None

        return wait_for(arrived, timeout, "a popup menu on the accessibility bus")

    def menu_entries(self, menu):
        """(name, key binding, checked) of each item of a menu, separators left out."""
        entries = []
        for index in range(menu.childCount):
            item = menu.getChildAtIndex(index)
            if item is None or item.getRole() == self.pyatspi.ROLE_SEPARATOR:
                continue
            action = item.queryAction()
            key = action.getKeyBinding(0) if action.nActions else ""
            entries.append((item.name, key, item.getState().contains(self.pyatspi.STATE_CHECKED)))
        return entries
