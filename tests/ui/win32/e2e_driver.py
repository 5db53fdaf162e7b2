#!/usr/bin/env python3
"""Linamp_USB.exe started where FTD2XX.DLL is not, the driver then put beside
it while it runs: the connect at the start and Acquire say that the driver is
missing, where it was looked for and the mend once; once the stand-in
FTD2XX.DLL is in place, Acquire and Connect find it without a restart and
the terminal goes online. Under Wine and a private Xvfb, against ampsim.

  with-xvfb e2e_driver.py --exe Linamp_USB.exe --standin FTD2XX.dll
            --box-text BOX_TEXT.exe --ampsim AMPSIM
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import e2e_terminal as e2e

SERIAL = "WUSB-5D1"  # not the simulator's default serial number
PROGRAM = e2e.PROGRAMS["Linamp_USB"]
DIALOG = "Linamp_USB: Configure connection"
MEND = "D2XX driver from the adapter's maker"

# What is done, with the driver beside the program or not, and what shows:
# the parts of a box's text in order, or None for the terminal online.
CASES = [
    ("the connect at the start", False, None,
     ["CAN'T OPEN USB LINK...", "the FTDI D2XX driver is not installed: FTD2XX.DLL is in none "
      "of the folders Windows looks in for it (the program's folder ", "and the folders on PATH",
      "\\nInstall the FTDI D2XX driver from the adapter's maker, then connect again."]),
    ("Acquire", False, "acquire",
     ["The FTDI D2XX driver is not installed: FTD2XX.DLL is in none of the folders",
      "\\nInstall the FTDI D2XX driver from the adapter's maker, then try pressing "
      "\"Acquire ID string\" again."]),
    ("Acquire", True, "acquire", ["USB_ID string [%s] has been" % SERIAL]),
    ("Connect", True, "connect", None),
]


def box_text(wine, tool, patience=30.0):
    """The text of the program's message box, which is then closed."""
    def read():
        rc, out = wine.run(tool, PROGRAM.name)
        lines = [l[len("text: "):] for l in out.splitlines() if l.startswith("text: ")]
        return rc == 0 and lines and lines[-1]
    return e2e.wait_for("a box captioned " + PROGRAM.name, read, patience)


def in_order(text, parts):
    at = 0
    for part in parts:
        at = text.find(part, at)
        if at < 0:
            return False
        at += len(part)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--standin", required=True)
    ap.add_argument("--box-text", required=True)
    ap.add_argument("--ampsim", required=True)
    a = ap.parse_args()
    if not os.environ.get("WINEPREFIX"):
        raise e2e.Failure("WINEPREFIX must name the private prefix")
    screen = e2e.Screen()
    procs = e2e.Processes()
    work = tempfile.mkdtemp(prefix="e2e-driver-")
    try:
        # The program alone in a folder of its own: no driver beside it.
        folder = os.path.join(work, "program")
        os.makedirs(folder)
        exe = os.path.join(folder, os.path.basename(a.exe))
        shutil.copy(a.exe, exe)
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        log = os.path.join(work, "frames.log")
        sim = e2e.Ampsim(procs, a.ampsim, work,
                         ["--usb", SERIAL, "--tcp", "127.0.0.1:0", "--log", log],
                         env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        wine = e2e.Wine(screen, work)
        wine.env["LINAMP_FTD2XX_SERVER"] = sim.line("tcp: ")
        wine.run("reg", "delete", PROGRAM.key, "/f")
        for name, kind, value in (("FTDI_ID_String", "REG_SZ", SERIAL),
                                  ("FTDI_ID_StringEnable", "REG_DWORD", "1")):
            rc, out = wine.run("reg", "add", PROGRAM.key, "/v", name, "/t", kind, "/d", value, "/f")
            if rc != 0:
                raise e2e.Failure("reg add: " + out)

        wine.start(procs, exe)
        wid = e2e.wait_for("the main window", lambda: screen.window(PROGRAM.caption), 60)
        for what, driver, action, parts in CASES:
            name = "%s, %s" % (what, "the driver in place" if driver else "no driver")
            standin = os.path.join(folder, "FTD2XX.dll")
            if driver and not os.path.exists(standin):
                shutil.copy(a.standin, standin)
            if action == "acquire":
                screen.xdotool("windowfocus", "--sync", wid, check=False)
                screen.xdotool("key", "ctrl+z")
                e2e.wait_for("the USB ID dialog", lambda: screen.window(DIALOG), 20)
                rc, out = wine.run(a.box_text, PROGRAM.name, "--click", DIALOG, "&Acquire ID string")
                if rc != 0:
                    raise e2e.Failure("%s: no Acquire button: %s" % (name, out))
            elif action == "connect":
                screen.xdotool("windowfocus", "--sync", wid, check=False)
                screen.xdotool("key", "ctrl+q")
            if parts is None:
                e2e.wait_for(name + ": the terminal online", lambda: "normal operation" in
                             e2e.read(log) and "query" in e2e.read(log).split("normal operation", 1)[1],
                             60)
                print("%s: online" % name)
                continue
            text = box_text(wine, a.box_text)
            if not in_order(text, parts):
                raise e2e.Failure("%s: the box said %r" % (name, text))
            if not driver and text.count(MEND) != 1:
                raise e2e.Failure("%s: the mend is said %d times: %r" % (name, text.count(MEND), text))
            print("%s: %s" % (name, text))
            if action == "acquire":
                rc, out = wine.run(a.box_text, PROGRAM.name, "--click", DIALOG, "Cancel")
                if rc != 0:
                    raise e2e.Failure("%s: no Cancel button: %s" % (name, out))
                e2e.wait_for("the dialog to close", lambda: not screen.window(DIALOG), 20)
        return 0
    finally:
        procs.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except e2e.Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
