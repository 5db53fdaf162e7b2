#!/usr/bin/env python3
"""A Win32 terminal program end to end, under Wine and a private Xvfb, against
ampsim: it connects by itself, its display pixels equal the Linux program's
rendering of the same screen, typed keys and keypad clicks reach the simulator
as their codes, a firmware update completes, and a second start brings the
first forward and ends with 0. Linamp_232.exe reaches ampsim's pty on COM9,
Linamp_USB.exe its simulated device through the stand-in FTD2XX.DLL beside it.
With --network, Linamp_232.exe reaches the amplifier over RFC 2217 instead,
through a port entry in %APPDATA%\Kavro\ports: ampsim --rfc2217 itself, or
Debian's ser2net in front of ampsim's pty, on 127.0.0.1; after the update the
server is killed (the link loss box), started again, and a connect goes on.
Every process started here is ended here; every wait is bounded.

  with-xvfb e2e_terminal.py --exe Linamp_232.exe|Linamp_USB.exe --ampsim AMPSIM
            --pk1tool PK1TOOL --button-place BUTTON_PLACE.exe
            [--linux-program Linamp_232|Linamp_USB] [--screenshots DIR]
            [--network rfc2217|ser2net]
WINEPREFIX names the private prefix (made by the wine_prefix fixture), DISPLAY
the X display with-xvfb made ready for Wine.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SCALE = 2  # the display area, in whole image pixels: 488 x 136
WIDTH, HEIGHT = 244, 68
COM = 9  # never COM1-COM4 under Wine: those are this machine's own ports
LINUX_COM = 7
NET_COM = 20  # a number with no device: the port entry makes it the network port
USB_SERIAL = "WUSB-7Q2"  # not the simulator's default serial number


class Program:
    """What differs between the two programs."""

    def __init__(self, name, release, online):
        self.name = name
        self.caption = "%s - Rel. %s" % (name, release)
        self.keypad = name + ": Keypad"
        self.online = online  # the display's background colour while online
        self.key = "HKCU\\Software\\Kavro\\" + name
        self.usb = name == "Linamp_USB"


PROGRAMS = {p.name: p for p in (Program("Linamp_232", "120512_B", (255, 255, 241)),
                                Program("Linamp_USB", "120512_A", (157, 255, 255)))}


class Failure(Exception):
    pass


def wait_for(what, check, patience=30.0, step=0.2):
    until = time.monotonic() + patience
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > until:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


class Processes:
    """Every process started, ended in reverse order at the end."""

    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(args, start_new_session=True, **kw)
        self.started.append(p)
        return p

    def end(self, p, grace=10.0):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(grace)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def end_all(self):
        for p in reversed(self.started):
            self.end(p)


class Screen:
    """The private display with-xvfb made, with Wine's desktop ready on it: a
    program started before that draws nothing for its whole life."""

    def __init__(self):
        self.display = os.environ.get("DISPLAY")
        if not self.display:
            raise Failure("no DISPLAY: run under tests/ui/win32/with-xvfb")

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def xdotool(self, *args, check=True):
        r = subprocess.run(["timeout", "20", "xdotool", *args], env=self.env(),
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout.strip()

    def window(self, name, visible=True, other_than=None):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        found = [w for w in self.xdotool(*args, check=False).split() if w != other_than]
        return found[0] if found else None

    def shot(self, path):
        subprocess.run(["timeout", "30", "import", "-window", "root", path], env=self.env(),
                       check=True)

    def pixels(self, path):
        """The screenshot as (width, height, bytes RGB)."""
        r = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                           check=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, check=True).stdout.split()
        return int(size[0]), int(size[1]), r.stdout


def display_area(shot, colour):
    """The bounding box of the pixels in the display's background colour."""
    w, h, rgb = shot
    left, top, right, bottom = w, h, -1, -1
    c = bytes(colour)
    for y in range(0, h):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        x = row.find(c)
        while x != -1 and x % 3:
            x = row.find(c, x + 1)
        if x == -1:
            continue
        x //= 3
        xr = row.rfind(c)
        while xr % 3:
            xr = row.rfind(c, 0, xr)
        xr //= 3
        left, right = min(left, x), max(right, xr)
        top, bottom = min(top, y), y
    if right < 0:
        return None
    return left, top, right - left + 1, bottom - top + 1


def crop(shot, box):
    w, _, rgb = shot
    x, y, cw, ch = box
    return b"".join(rgb[(y + j) * w * 3 + x * 3:(y + j) * w * 3 + (x + cw) * 3] for j in range(ch))


def free_port():
    """A port on 127.0.0.1 nobody listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Asked of the kernel, not by connecting: a connection opens the device."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        return any(l.split()[1:2] == [want] and l.split()[3] == "0A" for l in f.readlines()[1:])


class Ser2net:
    """Debian's ser2net in front of a device, on 127.0.0.1:port, ended by its PID."""

    def __init__(self, procs, work, device, port):
        self.procs, self.work, self.port = procs, work, port
        self.config = os.path.join(work, "ser2net.yaml")
        with open(self.config, "w") as f:
            f.write("connection: &amp\n  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,%d\n"
                    "  connector: serialdev,%s,115200n81,local\n"
                    "  options:\n    chardelay: false\n" % (port, device))
        self.proc = None

    def start(self):
        program = shutil.which("ser2net") or "/usr/sbin/ser2net"
        out = open(os.path.join(self.work, "ser2net.out"), "a")
        self.proc = self.procs.start([program, "-n", "-d", "-u", "-c", self.config, "-P",
                                      os.path.join(self.work, "ser2net.pid")],
                                     stdout=out, stderr=subprocess.STDOUT)
        wait_for("ser2net to listen", lambda: listening(self.port), 20, 0.05)

    def kill(self):
        os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait(20)


class Ampsim:
    """The simulator with its console on a FIFO and its output in a file."""

    def __init__(self, procs, ampsim, work, args, env=None, name=""):
        self.console = os.path.join(work, name + "console")
        self.output = os.path.join(work, name + "output")
        os.mkfifo(self.console)
        out = open(self.output, "w")
        # Held open for the whole run, so the console never sees its end.
        fd = os.open(self.console, os.O_RDWR)
        self.proc = procs.start([ampsim, *args], stdin=fd, stdout=out, stderr=subprocess.STDOUT,
                                env=env)
        self.fifo = os.fdopen(fd, "w")
        self.ask("status", "power: ")

    def text(self):
        with open(self.output) as f:
            return f.read()

    def ask(self, line, expect, patience=15.0):
        start = len(self.text())
        self.fifo.write(line + "\n")
        self.fifo.flush()
        return wait_for("ampsim to answer %r with %r" % (line, expect),
                        lambda: expect in self.text()[start:] and self.text()[start:], patience)

    def line(self, prefix):
        for l in self.text().splitlines():
            if l.startswith(prefix):
                return l[len(prefix):]
        return None


class Wine:
    def __init__(self, screen, work):
        self.env = dict(screen.env(), WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree=;mshtml=")
        self.work = work
        self.runs = 0

    def run(self, *args, patience=60):
        self.runs += 1
        log = os.path.join(self.work, "wine-%d.log" % self.runs)
        with open(log, "w") as out:
            r = subprocess.run(["timeout", "-k", "10", str(patience), "wine", *args],
                               env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT)
        with open(log) as f:
            return r.returncode, f.read()

    def start(self, procs, *args):
        self.runs += 1
        log = open(os.path.join(self.work, "wine-%d.log" % self.runs), "w")
        return procs.start(["timeout", "-k", "10", "300", "wine", *args], env=self.env,
                           stdout=log, stderr=subprocess.STDOUT)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def fit_display(screen, wid, colour, shot_path):
    """Resizes the window until its display area is SCALE times the image."""
    want = (WIDTH * SCALE, HEIGHT * SCALE)
    for _ in range(4):
        screen.shot(shot_path)
        box = display_area(screen.pixels(shot_path), colour)
        if box and box[2:] == want:
            return box
        if not box:
            time.sleep(0.5)
            continue
        geometry = screen.xdotool("getwindowgeometry", "--shell", wid)
        g = dict(l.split("=") for l in geometry.splitlines() if "=" in l)
        screen.xdotool("windowsize", wid, str(int(g["WIDTH"]) + want[0] - box[2]),
                       str(int(g["HEIGHT"]) + want[1] - box[3]))
        time.sleep(1.0)
    raise Failure("the display area did not take %dx%d (last %s)" % (want + (box,)))


def shown(screen, work, colour):
    """The display area in that colour, if the screen shows one now."""
    path = os.path.join(work, "now.png")
    screen.shot(path)
    return display_area(screen.pixels(path), colour)


def click_button(screen, wine, tool, window, text):
    """Clicks the middle of a button that a Windows helper finds by its text."""
    rc, out = wine.run(tool, window, text)
    places = [l.split()[1:] for l in out.splitlines() if l.startswith("place: ")]
    if rc != 0 or not places:
        raise Failure("no place for the button %r in %r: %s" % (text, window, out))
    left, top, right, bottom = (int(v) for v in places[-1])
    screen.xdotool("mousemove", "--sync", str((left + right) // 2), str((top + bottom) // 2))
    screen.xdotool("click", "1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--ampsim", required=True)
    ap.add_argument("--pk1tool", required=True)
    ap.add_argument("--button-place", required=True)
    ap.add_argument("--linux-program")
    ap.add_argument("--screenshots")
    ap.add_argument("--network", choices=("rfc2217", "ser2net"))
    a = ap.parse_args()
    if not os.environ.get("WINEPREFIX"):
        raise Failure("WINEPREFIX must name the private prefix")
    for tool in (a.exe, a.ampsim, a.pk1tool, a.linux_program):
        if tool and not os.access(tool, os.X_OK):
            raise Failure("no program at %s (build the Linux tree first)" % tool)
    program = PROGRAMS.get(os.path.splitext(os.path.basename(a.exe))[0])
    if not program:
        raise Failure("no known program at " + a.exe)
    if a.network and program.usb:
        raise Failure("--network is for Linamp_232")
    if a.network == "ser2net" and not (shutil.which("ser2net") or os.path.exists(
            "/usr/sbin/ser2net")):
        raise Failure("ser2net is not installed (scripts/setup)")
    if program.usb and not os.path.exists(os.path.join(os.path.dirname(a.exe), "FTD2XX.dll")):
        raise Failure("no stand-in FTD2XX.dll beside " + a.exe)

    screen = Screen()
    procs = Processes()
    work = tempfile.mkdtemp(prefix="e2e-win32-")
    com9 = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % COM)
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "Kavro"))
    # The simulator's USB socket and the Linux program's instance lock.
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    try:
        wine = Wine(screen, work)
        shots = a.screenshots or work
        os.makedirs(shots, exist_ok=True)
        log = os.path.join(work, "frames.log")
        served = (["--usb", USB_SERIAL, "--tcp", "127.0.0.1:0"] if program.usb else
                  ["--pty", "--com", str(LINUX_COM)])
        net_port = free_port() if a.network else None
        if a.network == "rfc2217":
            served = ["--rfc2217", "127.0.0.1:%d" % net_port]
        elif a.network == "ser2net":
            served = ["--pty"]
        sim_env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        sim = Ampsim(procs, a.ampsim, work, served + ["--log", log], env=sim_env)
        ser2net = None
        if a.network == "ser2net":
            ser2net = Ser2net(procs, work, sim.line("pty: "), net_port)
            ser2net.start()

        # A fresh settings key that names the device: the first start connects.
        wine.run("reg", "delete", program.key, "/f")
        if program.usb:
            wine.env["LINAMP_FTD2XX_SERVER"] = sim.line("tcp: ")
            values = [("FTDI_ID_String", "REG_SZ", USB_SERIAL),
                      ("FTDI_ID_StringEnable", "REG_DWORD", "1")]
        elif a.network:
            # The entry where the program looks: the prefix's own %APPDATA%.
            rc, appdata = wine.run("cmd", "/c", "echo", "%APPDATA%")
            rc2, unix = wine.run("winepath", "-u", appdata.strip().splitlines()[-1].strip())
            if rc != 0 or rc2 != 0:
                raise Failure("no %%APPDATA%%: %s %s" % (appdata, unix))
            ports = os.path.join(unix.strip().splitlines()[-1].strip(), "Kavro", "ports")
            os.makedirs(ports, exist_ok=True)
            entry = os.path.join(ports, "com%d" % NET_COM)
            with open(entry, "w") as f:
                f.write("rfc2217://127.0.0.1:%d\n" % net_port)
            values = [("COM_ID", "REG_DWORD", str(NET_COM))]
        else:
            if os.path.lexists(com9):
                os.remove(com9)
            os.symlink(sim.line("pty: "), com9)
            values = [("COM_ID", "REG_DWORD", str(COM))]
        for name, kind, value in values:
            rc, out = wine.run("reg", "add", program.key, "/v", name, "/t", kind, "/d", value,
                               "/f")
            if rc != 0:
                raise Failure("reg add: " + out)

        first = wine.start(procs, a.exe)
        wid = wait_for("the main window", lambda: screen.window(program.caption), 60)
        wait_for("the first query", lambda: "normal operation" in read(log) and
                 "query" in read(log).split("normal operation", 1)[1], 60)
        screen.xdotool("mousemove", "1439", "899")
        box = fit_display(screen, wid, program.online, os.path.join(shots, "win32-online.png"))
        win_pixels = crop(screen.pixels(os.path.join(shots, "win32-online.png")), box)
        if a.screenshots:
            screen.xdotool("windowfocus", "--sync", wid, check=False)
            screen.xdotool("key", "ctrl+j")  # the basic keypad instead of the full one
            time.sleep(4)
            screen.shot(os.path.join(shots, "win32-online-basic-keypad.png"))
            screen.xdotool("key", "ctrl+k")
            time.sleep(1.0)

        # The same screen drawn by the Linux program, at the same size.
        if a.linux_program and not a.network:
            screen.xdotool("windowfocus", "--sync", wid, check=False)
            screen.xdotool("key", "ctrl+s")  # disconnect
            wait_for("the disconnect", lambda: shown(screen, work, program.online) is None, 20)
            if program.usb and a.screenshots:
                screen.xdotool("key", "ctrl+z")
                dialog = wait_for("the USB ID dialog", lambda: screen.window(
                    "Linamp_USB: Configure connection"), 20)
                time.sleep(1.0)
                screen.shot(os.path.join(shots, "win32-usb-id-dialog.png"))
                screen.xdotool("windowfocus", "--sync", dialog, check=False)
                screen.xdotool("key", "Escape")
                wait_for("the dialog to close", lambda: not screen.window(
                    "Linamp_USB: Configure connection"), 20)
            if program.usb:
                args = [a.linux_program, "--simulated-usb"]  # device index 0: the only one
            else:
                args = [a.linux_program]
                with open(os.path.join(config, "Kavro", "Linamp_232.conf"), "w") as f:
                    f.write("[General]\nCOM_ID=%d\n" % LINUX_COM)
            linux = procs.start(args, env=dict(
                screen.env(), QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config,
                XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Both programs have the same caption.
            lid = wait_for("the Linux window",
                           lambda: screen.window(program.caption, other_than=wid), 60)
            lbox = fit_display(screen, lid, program.online, os.path.join(shots, "linux-online.png"))
            linux_pixels = crop(screen.pixels(os.path.join(shots, "linux-online.png")), lbox)
            procs.end(linux)
            if linux_pixels != win_pixels:
                raise Failure("the display pixels differ from the Linux program's")
            print("display: %dx%d pixels equal the Linux program's" % box[2:])
            screen.xdotool("windowfocus", "--sync", wid, check=False)
            screen.xdotool("key", "ctrl+q")  # connect again
            wait_for("the new connect", lambda: shown(screen, work, program.online), 30)

        # Typed keys reach the simulator as their codes: b is BAND+ (3).
        screen.xdotool("windowfocus", "--sync", wid, check=False)
        before = read(log).count("command 03 ")
        screen.xdotool("type", "--delay", "100", "b")
        wait_for("BAND+ on the wire", lambda: read(log).count("command 03 ") > before, 20)
        print("keys: typed b reached ampsim as BAND+")

        # A click on the full keypad's ANT button reaches it as ANT (4).
        before = read(log).count("command 04 ")
        click_button(screen, wine, a.button_place, program.keypad, "ANT")
        wait_for("ANT on the wire", lambda: read(log).count("command 04 ") > before, 20)
        print("keypad: a click on ANT reached ampsim as ANT")

        # A firmware update completes.
        image = os.path.join(work, "image.bin")
        with open(image, "wb") as f:
            f.write(bytes(range(256)) * 40)
        package = os.path.join(work, "update.pk1")
        # Linamp_USB takes plain packages only; Linamp_232 the amplifier's key.
        scramble = [] if program.usb else ["--scramble", "0x4B"]
        subprocess.run([a.pk1tool, "make", "-o", package, *scramble, image],
                       check=True, stdout=subprocess.DEVNULL)
        screen.xdotool("windowfocus", "--sync", wid, check=False)
        screen.xdotool("key", "ctrl+u")
        dialog = wait_for("the open dialog", lambda: screen.window("Open Package file"), 30)
        screen.xdotool("windowfocus", "--sync", dialog, check=False)
        time.sleep(0.5)
        screen.xdotool("type", "--delay", "20", windows_path(package))
        screen.xdotool("key", "Return")
        wait_for("the update to end",
                 lambda: (sim.ask("firmware", "firmware: ") or "") and
                 "firmware: update 1: 3 block" in sim.ask("firmware", "firmware: "), 120, 1.0)
        print("firmware: " + sim.line("firmware: update 1: "))
        screen.shot(os.path.join(shots, "win32-after-update.png"))

        if a.network:
            # The server killed: one link loss box; started again on the same
            # port, a connect goes on where it left off.
            if ser2net:
                ser2net.kill()
            else:
                os.killpg(sim.proc.pid, signal.SIGKILL)
                sim.proc.wait(20)
            box = wait_for("the link loss box", lambda: screen.window("^%s$" % program.name), 30)
            screen.xdotool("windowfocus", "--sync", box, check=False)
            screen.xdotool("key", "Return")
            wait_for("the box to close", lambda: not screen.window("^%s$" % program.name), 20)
            if ser2net:
                ser2net.start()
            else:
                log = os.path.join(work, "frames-again.log")
                sim = Ampsim(procs, a.ampsim, work, served + ["--log", log], env=sim_env,
                             name="again-")
            before = read(log).count("query") if os.path.exists(log) else 0
            screen.xdotool("windowfocus", "--sync", wid, check=False)
            screen.xdotool("key", "ctrl+q")
            wait_for("a query after the reconnect", lambda: os.path.exists(log) and
                     read(log).count("query") > before, 30)
            wait_for("the display online again", lambda: shown(screen, work, program.online), 30)
            print("network: the %s server killed gave one box; started again, Connect goes on"
                  % a.network)

        # A second start brings the first forward and ends with 0.
        screen.xdotool("windowminimize", wid, check=False)
        time.sleep(1.0)
        rc, out = wine.run(a.exe, patience=60)
        if rc != 0:
            raise Failure("the second start ended with %d: %s" % (rc, out))
        wait_for("the first window to come forward", lambda: screen.window(program.caption), 20)
        if first.poll() is not None:
            raise Failure("the first instance ended")
        print("second start: exit 0, the first window is shown")

        # Exit: the settings are saved and the program ends with 0.
        screen.xdotool("windowfocus", "--sync", wid, check=False)
        screen.xdotool("key", "alt+f")
        time.sleep(0.5)
        screen.xdotool("key", "e")
        first.wait(60)
        if first.returncode != 0:
            raise Failure("the program ended with %d" % first.returncode)
        rc, out = wine.run("reg", "query", program.key, "/v", "ApplicationPresetItem")
        if rc != 0 or "ApplicationPresetItem" not in out:
            raise Failure("the settings were not saved: " + out)
        print("exit: 0, settings saved")
        return 0
    except Failure:
        if a.screenshots:
            screen.shot(os.path.join(shots, "failure.png"))
        for name in ("output", "frames.log", "again-output", "frames-again.log", "ser2net.out"):
            if os.path.exists(os.path.join(work, name)):
                print("-- the simulator's %s ends:\n%s" % (
                    name, "\n".join(read(os.path.join(work, name)).splitlines()[-12:])))
        raise
    finally:
        procs.end_all()
        if not program.usb and os.path.lexists(com9):
            os.remove(com9)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
