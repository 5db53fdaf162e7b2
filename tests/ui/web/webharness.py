"""The web view's test bench: the simulator on a pseudo-terminal, the daemon
serving the session on it, and Debian's Chromium driving the page.

Everything listens on and is reached at 127.0.0.1 only. Every wait is for a
state (a probe with a patience that only bounds a failure), never for a time.
"""

import json
import os
import re
import secrets
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

PATIENCE = 15.0  # seconds; only a failing probe ever waits this long
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
LOOPBACK = "127.0.0.1"


class ProbeTimeout(AssertionError):
    pass


def wait_for(probe, what, patience=PATIENCE, seen=None):
    """Returns probe()'s first true value; fails with `what` if none comes,
    saying what seen() shows then."""
    deadline = time.monotonic() + patience
    last = None
    while True:
        try:
            last = probe()
        except (ProbeTimeout, AssertionError):
            raise
        except Exception as e:  # a state not there yet (a refused connect, a missing file)
            last = e
        if last:
            return last
        if seen is not None and time.monotonic() > deadline:
            last = seen()
        if time.monotonic() > deadline:
            raise ProbeTimeout(f"no {what} (last seen: {last!r})")
        time.sleep(0.01)


class AmpSim:
    """ampsim as COM N, its console on pipes, every frame in a log: on a
    pseudo-terminal, or (network) as an RFC 2217 server on loopback, which
    sees the modem lines a pty has not, so the ON pulse reaches it."""

    def __init__(self, ampsim, config_home, com, extra=(), network=False):
        self.log_path = os.path.join(config_home, "ampsim-frames.log")
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        where = (["--rfc2217", f"{LOOPBACK}:0"] if network else ["--pty", "--com", str(com)])
        self.proc = subprocess.Popen(
            [ampsim, *where, "--log", self.log_path, *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=env, text=True, bufsize=1)
        if network:
            address = self._line_starting("rfc2217: ")
            ports = os.path.join(config_home, "Kavro", "ports")
            os.makedirs(ports, exist_ok=True)
            with open(os.path.join(ports, f"com{com}"), "w", encoding="ascii") as f:
                f.write(f"rfc2217://{address}\n")
        else:
            self.pty = self._line_starting("pty: ")
            self.com = self._line_starting("com: ")

    def _line_starting(self, prefix):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError(f"ampsim ended before '{prefix}'")
            if line.startswith(prefix):
                return line[len(prefix):].strip()

    def command(self, text):
        """A console command that answers 'ok'."""
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError(f"ampsim ended during '{text}'")
            if line.startswith("ok"):
                return
            if line.startswith("error"):
                raise AssertionError(f"ampsim refused '{text}': {line.strip()}")

    def frames(self):
        """The commands received so far, as (monotonic seconds, code), queries left out."""
        out = []
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = re.match(r"\s*([0-9.]+)\s+command\s+([0-9A-Fa-f]{2})\b", line)
                    if m and m.group(2).upper() != "80":
                        out.append((float(m.group(1)), int(m.group(2), 16)))
        except FileNotFoundError:
            pass
        return out

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class Daemon:
    """linampd on the simulator's COM number, serving on a free loopback port."""

    def __init__(self, linampd, config_home, com, port=0):
        self.err_path = os.path.join(config_home, "linampd.err")
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen(
            [linampd, "--serial", str(com), "--listen", f"{LOOPBACK}:{port}"],
            stdin=subprocess.DEVNULL, stdout=self.err, stderr=subprocess.STDOUT, env=env)
        token_file = os.path.join(config_home, "Kavro", "linampd.web-token")

        def alive():
            if self.proc.poll() is not None:
                raise AssertionError(f"linampd ended: {self.log()}")
            return True

        def listening():
            alive()
            m = re.search(r"web view on http://127\.0\.0\.1:(\d+)", self.log())
            return int(m.group(1)) if m else None

        def token():
            alive()
            with open(token_file, encoding="ascii") as f:
                t = f.read().strip()
            return t if re.fullmatch(r"[0-9a-f]{32}", t) else None

        self.port = wait_for(listening, "the daemon's address")
        self.base = f"http://{LOOPBACK}:{self.port}"
        self.token = wait_for(token, "control token")
        wait_for(lambda: alive() and self.get_json("/api/state") is not None, "a serving daemon")

    def log(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def request(self, path, body=None, headers=None):
        h = {"Authorization": f"Bearer {self.token}"}
        h.update(headers or {})
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            h["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, headers=h,
                                     method="POST" if data is not None else "GET")
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(req, timeout=PATIENCE) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def get_json(self, path):
        status, body = self.request(path)
        return json.loads(body) if status == 200 else None

    def state(self):
        return self.get_json("/api/state")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()


def chromium(width, height):
    """Headless Chromium in a fresh profile, sized as a window of width x height."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="linamp-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-proxy-server", "--hide-scrollbars",
                 # 127.0.0.1 only: every other name or address fails unresolved.
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 f"--user-data-dir={profile}", f"--window-size={width},{height}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.linamp_profile = profile
    return driver


def close_chromium(driver):
    profile = getattr(driver, "linamp_profile", None)
    driver.quit()
    if profile:
        shutil.rmtree(profile, ignore_errors=True)


class Bench:
    """The simulator, the daemon and one browser on the page, signed in."""

    def __init__(self, ampsim, linampd, width=1100, height=900, com=9, ampsim_args=(),
                 network=False):
        self.linampd, self.com = linampd, com
        self.home = tempfile.mkdtemp(prefix="linamp-web-")
        self.sim = self.daemon = self.driver = None
        # A view token as "New tokens" leaves one, for the daemon to load.
        self.view_token = secrets.token_hex(16)
        kavro = os.path.join(self.home, "Kavro")
        os.makedirs(kavro, mode=0o700)
        fd = os.open(os.path.join(kavro, "linampd.web-view-token"),
                     os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w", encoding="ascii") as f:
            f.write(self.view_token + "\n")
        try:
            self.sim = AmpSim(ampsim, self.home, com, ampsim_args, network)
            self.daemon = Daemon(linampd, self.home, com)
            self.driver = chromium(width, height)
            self.open_page()
        except BaseException:
            self.close()
            raise

    def open_page(self, token=None):
        # The token URL answers with the cookie and a clean URL.
        self.driver.get(f"{self.daemon.base}/?token={token or self.daemon.token}")
        wait_for(lambda: self.js("return !!window.linampPage && window.linampPage.drawnSeq >= 0"),
                 "a drawn page")

    def restart_daemon(self, between=None):
        """Ends the daemon and starts it again on the same port, calling between() meanwhile."""
        port = self.daemon.port
        self.daemon.close()
        if between:
            between()
        self.daemon = Daemon(self.linampd, self.home, self.com, port)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def page_state(self):
        return self.js("return window.linampPage.seq")

    def close(self):
        for part, end in ((self.driver, close_chromium), (self.daemon, Daemon.close),
                          (self.sim, AmpSim.close)):
            if part is not None:
                try:
                    end(part)
                except Exception:
                    pass
        shutil.rmtree(self.home, ignore_errors=True)
