#!/usr/bin/env python3
"""The web view of a Win32 program under Wine, reached from Linux on 127.0.0.1:
on a port already taken, the start says why in a box; with WebEnabled in its
registry key and a free port, Linamp_232.exe serves the state with the
control token from its token file (and refuses it without), shows the
amplifier online once connected to ampsim on COM9, and, where Chromium and
its driver are installed, the page in a headless Chromium shows ON-LINE.
Exit closes the port. Every process started here is ended here; every wait
is for a state, bounded by a patience.

  with-xvfb e2e_web_view.py --exe Linamp_232.exe --ampsim AMPSIM --box-text BOX_TEXT.exe
WINEPREFIX names the private prefix (made by the wine_prefix fixture), DISPLAY
the X display with-xvfb made ready for Wine.
"""
import argparse
import glob
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_terminal import (COM, Ampsim, Failure, Processes, Screen, Wine,  # noqa: E402
                          read, wait_for)

KEY = "HKCU\\Software\\Kavro\\Linamp_232"
CAPTION = "Linamp_232 - Rel. 120512_B"


def free_port():
    """A port nothing listens on now, on loopback only."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path, token=None):
    """(status, body) of one GET to 127.0.0.1, or None while nothing answers."""
    headers = {"Authorization": "Bearer " + token} if token else {}
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("GET", path, headers=headers)
        r = c.getresponse()
        body = r.read().decode("utf-8", "replace")
        c.close()
        return r.status, body
    except OSError:
        return None


def accepting(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            return True
    except OSError:
        return False


def page_state(url, work):
    """The page's #state text in headless Chromium, or None without Chromium
    and its driver."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        return None
    driver_path = shutil.which("chromedriver")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not driver_path or not chromium:
        return None
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--user-data-dir=" + os.path.join(work, "chromium")):
        options.add_argument(arg)
    browser = webdriver.Chrome(options=options, service=Service(driver_path))
    try:
        browser.get(url)
        return WebDriverWait(browser, 30).until(
            lambda b: (b.find_element(By.ID, "state").text or "").strip() == "ON-LINE" and
            "ON-LINE")
    finally:
        browser.quit()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--ampsim", required=True)
    ap.add_argument("--box-text", required=True)
    a = ap.parse_args()
    if not os.environ.get("WINEPREFIX"):
        raise Failure("WINEPREFIX must name the private prefix")
    for tool in (a.exe, a.ampsim):
        if not os.access(tool, os.X_OK):
            raise Failure("no program at %s (build the Linux tree first)" % tool)

    screen = Screen()
    procs = Processes()
    work = tempfile.mkdtemp(prefix="e2e-web-")
    prefix = os.environ["WINEPREFIX"]
    com9 = os.path.join(prefix, "dosdevices", "com%d" % COM)
    try:
        wine = Wine(screen, work)
        log = os.path.join(work, "frames.log")
        sim = Ampsim(procs, a.ampsim, work, ["--pty", "--log", log])
        if os.path.lexists(com9):
            os.remove(com9)
        os.symlink(sim.line("pty: "), com9)

        # The web view on, on a port of its own; old tokens gone.
        for old in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "*", "Roaming",
                                          "Kavro", "Linamp_232.web*")):
            os.remove(old)
        def settings(port):
            wine.run("reg", "delete", KEY, "/f")
            for name, kind, value in (("COM_ID", "REG_DWORD", str(COM)),
                                      ("WebEnabled", "REG_DWORD", "1"),
                                      ("WebAddress", "REG_SZ", "127.0.0.1"),
                                      ("WebPort", "REG_DWORD", str(port))):
                rc, out = wine.run("reg", "add", KEY, "/v", name, "/t", kind, "/d", value, "/f")
                if rc != 0:
                    raise Failure("reg add: " + out)

        # A port this test holds: the start says why it can't serve, and runs on.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as held:
            held.bind(("127.0.0.1", 0))
            held.listen(1)
            taken = held.getsockname()[1]
            settings(taken)
            program = wine.start(procs, a.exe)
            wid = wait_for("the main window", lambda: screen.window(CAPTION), 60)

            def box():
                rc, out = wine.run(a.box_text, "Linamp_232")
                lines = [l[len("text: "):] for l in out.splitlines() if l.startswith("text: ")]
                return rc == 0 and lines and lines[-1]
            said = wait_for("the box of the failed start", box, 60)
            expected = "The web view can't be served on 127.0.0.1:%d." % taken
            if not said.startswith(expected):
                raise Failure("the box says %r, not %r" % (said, expected))
            print("taken port: the box says " + said)
            screen.xdotool("windowfocus", "--sync", wid, check=False)
            screen.xdotool("key", "alt+F4")
            program.wait(60)
            if program.returncode != 0:
                raise Failure("the program ended with %d" % program.returncode)

        port = free_port()
        settings(port)
        program = wine.start(procs, a.exe)
        wid = wait_for("the main window", lambda: screen.window(CAPTION), 60)
        tokens = wait_for("the token file", lambda: glob.glob(os.path.join(
            prefix, "drive_c", "users", "*", "*", "Roaming", "Kavro", "Linamp_232.web-token")),
            60)
        token = read(tokens[0]).strip()
        if len(token) != 32 or any(c not in "0123456789abcdef" for c in token):
            raise Failure("the token is no 32 hex digits: %r" % token)

        refused = wait_for("an answer", lambda: get(port, "/api/state"), 60)
        if refused[0] != 401:
            raise Failure("without the token: %d %s" % refused)
        state = wait_for("the state online", lambda: (
            lambda r: r and r[0] == 200 and json.loads(r[1]).get("online") and r)(
                get(port, "/api/state", token)), 60)
        body = json.loads(state[1])
        if body.get("state") != "ON-LINE" or "COM9" not in body.get("device", ""):
            raise Failure("the state: %s" % state[1])
        print("web view: /api/state from Linux says %s on %s" % (body["state"], body["device"]))

        shown = page_state("http://127.0.0.1:%d/?token=%s" % (port, token), work)
        if shown:
            print("web view: the page in Chromium shows " + shown)
        else:
            print("web view: no Chromium and driver here: the page was not opened")

        # Closing the window (Alt+F4, as Exit) closes the port.
        screen.xdotool("windowfocus", "--sync", wid, check=False)
        screen.xdotool("key", "alt+F4")
        program.wait(60)
        if program.returncode != 0:
            raise Failure("the program ended with %d" % program.returncode)
        if accepting(port):
            raise Failure("the port is still open after Exit")
        print("close: exit 0, the port closed")
        return 0
    finally:
        procs.end_all()
        if os.path.lexists(com9):
            os.remove(com9)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
