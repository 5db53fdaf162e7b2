#!/usr/bin/env python3
"""The web view's page in Chromium, against the daemon on the simulator.

  test_page.py --ampsim PATH --linampd PATH [--screenshots DIR] [unittest args]

--screenshots DIR writes the README's two pictures (a phone-sized window and
a desktop one) there instead of testing.
"""

import argparse
import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left beside the sources
import webharness as wh  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ARGS = None

# The amplifier's codes, as it knows them (not taken from the terminal).
PLAIN_CODES = [
    ("INPUT", 1), ("BAND-", 2), ("BAND+", 3), ("ANT", 4), ("L-", 5), ("L+", 6), ("C-", 7),
    ("C+", 8), ("TUNE", 9), ("POWER", 11), ("DISPLAY", 12), ("OPERATE", 13), ("CAT", 14),
    ("-", 15), ("+", 16), ("SET", 17),
]
ALL_KEYS = {k for k, _ in PLAIN_CODES} | {"ON", "OFF"}
LAMPS = ["AL", "TUNE", "SET", "OP", "TX", "ON"]
OFF_QUESTION = "Do you wish to switch the ORVANT linear off?"


def negative(s):
    """The amplifier's negative display: the attribute bits flipped, most cells inverse."""
    return bin(int(s["display"]["inverse"], 16)).count("1") > 160


def bmp_pixels(data):
    """The RGB rows, top row first, of a 24-bit BMP."""
    assert data[:2] == b"BM", data[:2]
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        row = data[offset + src * stride: offset + src * stride + width * 3]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return width, abs(height), rows


class Page(unittest.TestCase):
    bench = None

    @classmethod
    def setUpClass(cls):
        cls.bench = wh.Bench(ARGS.ampsim, ARGS.linampd)
        cls.sim, cls.daemon, cls.driver = cls.bench.sim, cls.bench.daemon, cls.bench.driver

    @classmethod
    def tearDownClass(cls):
        if cls.bench:
            cls.bench.close()

    def setUp(self):
        # Every test starts on an amplifier on, in standby, without the SET
        # menu, the negative display or a latch (earlier tests' keys leave them).
        s = self.daemon.state()
        if s["state"] != "ON-LINE":
            self.sim.command("fault none")
            self.sim.command("power on")
        for command in ("alarm off", "tx off", "standby"):
            self.sim.command(command)
        s = self.wait_page(lambda s: s["state"] == "ON-LINE" and not s["lamps"]["OP"],
                           "a standby amplifier")
        if s["lamps"]["SET"]:
            self.sim.command("press 12")  # DISPLAY closes the menu
        if negative(s):
            self.sim.command("press 19")
        if s["latched"]:
            ActionChains(self.driver).context_click(self.button(s["latched"])).perform()
        self.wait_page(lambda s: s["state"] == "ON-LINE" and s["keysEnabled"]
                       and s["latched"] is None and not s["lamps"]["SET"]
                       and not negative(s), "a plain display")

    # ---- probes

    def page(self):
        return self.bench.js("return window.linampPage")

    def shown(self):
        """The state the page last rendered, as the server sent it."""
        return self.bench.js("return window.linampPage.state || null")

    def wait_page(self, probe, what):
        """Waits until the page has rendered a state for which probe holds."""
        return wh.wait_for(lambda: (lambda s: s if s and probe(s) else None)(self.shown()), what)

    def button(self, key):
        return self.driver.find_element(By.CSS_SELECTOR, f'button[data-key="{key}"]')

    def enabled(self, key):
        b = self.button(key)
        wh.wait_for(lambda: b.is_enabled(), f"{key} enabled")
        return b

    def frames_after(self, count):
        return [code for _, code in self.sim.frames()[count:]]

    def expect_frames(self, count, codes, what):
        """Waits until the frames after the first `count` begin with `codes`."""
        wh.wait_for(lambda: len(self.frames_after(count)) >= len(codes), what)
        self.assertEqual(self.frames_after(count)[:len(codes)], codes, what)

    # ---- the page itself

    def test_page_holds_what_scripts_and_people_rely_on(self):
        keys = {b.get_attribute("data-key")
                for b in self.driver.find_elements(By.CSS_SELECTOR, "button[data-key]")}
        self.assertEqual(keys, ALL_KEYS)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "button[data-key]")), 18)
        lamps = self.driver.find_elements(By.CSS_SELECTOR, "[data-lamp]")
        self.assertEqual([l.get_attribute("data-lamp") for l in lamps], LAMPS)
        for lamp in lamps:
            self.assertIn(lamp.get_attribute("data-lit"), ("true", "false"))
        canvas = self.driver.find_element(By.ID, "display")
        self.assertEqual((canvas.get_attribute("width"), canvas.get_attribute("height")),
                         ("244", "68"))
        self.assertEqual(canvas.value_of_css_property("image-rendering"), "pixelated")
        self.assertEqual(self.driver.find_element(By.ID, "state").text, "ON-LINE")
        spoken = self.driver.find_element(By.ID, "display-text")
        self.assertEqual(spoken.get_attribute("aria-live"), "polite")
        # A line per row, at most four times a second: it catches up.
        rows = "return [...arguments[0].children].map(r => r.textContent)"
        wh.wait_for(lambda: self.bench.js(rows, spoken) == self.shown()["text"].split("\n"),
                    "the display's text, row by row",
                    seen=lambda: (self.bench.js(rows, spoken), self.shown()["text"]))
        self.assertIn("Firmware updates are done at the program",
                      self.driver.find_element(By.CSS_SELECTOR, ".note").text)

    def test_a_screen_reader_is_given_the_rows_that_changed(self):
        rows = "return [...document.getElementById('display-text').children].map(r => r.textContent)"
        # The main page, where the input shows in row 0 (a latched key may have left another).
        for _ in range(5):
            text = self.shown()["text"]
            if "DISPLAY MAIN" in text:
                break
            self.sim.command("press 16")  # the next page
            self.wait_page(lambda s: s["text"] != text, "the next page")
        before = wh.wait_for(lambda: (lambda r: r if r == self.shown()["text"].split("\n")
                                      else None)(self.bench.js(rows)), "the text shown")
        self.bench.js("""
            const region = document.getElementById('display-text');
            window.rowsTouched = new Set();
            new MutationObserver((changes) => changes.forEach((c) => {
                const row = c.target.nodeType === 1 && c.target !== region ? c.target
                                                                           : c.target.parentElement;
                window.rowsTouched.add([...region.children].indexOf(row));
            })).observe(region, {childList: true, characterData: true, subtree: true});""")
        self.sim.command("input 2")  # row 0 only: IN1 becomes IN2
        after = wh.wait_for(lambda: (lambda r: r if r != before and r == self.shown()["text"]
                                     .split("\n") else None)(self.bench.js(rows)), "a new text")
        changed = {i for i, (a, b) in enumerate(zip(before, after)) if a != b}
        self.assertTrue(changed)
        self.assertEqual(set(self.bench.js("return [...window.rowsTouched]")), changed)
        self.sim.command("input 1")

    def test_page_loads_nothing_from_elsewhere(self):
        status, html = self.daemon.request("/")
        self.assertEqual(status, 200)
        for ref in re.findall(rb'(?:src|href)\s*=\s*"([^"]*)"', html):
            self.assertFalse(re.match(rb"(?i)[a-z]+:|//", ref) and not ref.startswith(b"data:"),
                             ref)
        loaded = self.bench.js(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        for name in loaded:
            self.assertTrue(name.startswith(self.daemon.base + "/"), name)

    def test_a_view_token_shows_all_and_sends_nothing(self):
        try:
            self.bench.open_page(self.bench.view_token)
            s = self.wait_page(lambda s: s["role"] == "view", "the view token's page")
            self.assertTrue(s["keysEnabled"], "the session would take keys")
            for b in self.driver.find_elements(By.CSS_SELECTOR, "button[data-key]"):
                self.assertFalse(b.is_enabled(), b.get_attribute("data-key"))
            self.assertTrue(self.driver.find_element(By.ID, "link").is_displayed())
            # Letters send nothing either: the SET after the view page is the next frame.
            before = len(self.sim.frames())
            ActionChains(self.driver).send_keys("a").perform()
            self.compare_with_bitmap("the view token's display")
        finally:
            self.bench.open_page()
        self.wait_page(lambda s: s["role"] == "control", "the control token's page")
        self.enabled("SET").click()
        self.expect_frames(before, [17], "SET, and no ANT before it")

    def test_layout_fits_phone_tablet_and_desktop(self):
        sizes = [("phone", 360, 740), ("tablet", 768, 1024), ("desktop", 1280, 800)]
        try:
            for name, width, height in sizes:
                with self.subTest(name):
                    self.driver.set_window_size(width, height)
                    wh.wait_for(lambda: self.bench.js("return window.innerWidth") <= width,
                                f"a {name} window")
                    fit = self.bench.js("""
                        const w = document.documentElement.clientWidth;
                        const boxes = [...document.querySelectorAll(
                            'button[data-key], [data-lamp], #display')]
                            .map(e => e.getBoundingClientRect());
                        return {w, scroll: document.documentElement.scrollWidth,
                                out: boxes.filter(r => r.left < 0 || r.right > w + 0.5).length,
                                narrow: boxes.filter(r => r.width < 24 || r.height < 12).length,
                                canvas: document.getElementById('display').clientWidth};""")
                    self.assertLessEqual(fit["scroll"], fit["w"], fit)
                    self.assertEqual(fit["out"], 0, fit)
                    self.assertEqual(fit["narrow"], 0, fit)
                    self.assertGreaterEqual(fit["canvas"], 244, fit)
        finally:
            self.driver.set_window_size(1100, 900)

    # ---- the display

    def compare_with_bitmap(self, what):
        """The canvas against the terminal's still image of the same state."""
        def same_frame():
            before = self.daemon.state()["seq"]
            self.wait_page(lambda s: s["seq"] >= before, "the page at the terminal's state")
            canvas = self.bench.js("""
                const c = document.getElementById('display');
                return {seq: window.linampPage.drawnSeq,
                        px: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)};""")
            status, bmp = self.daemon.request("/api/display.bmp")
            self.assertEqual(status, 200)
            after = self.daemon.state()["seq"]
            # The terminal changed the display meanwhile: try again.
            return (canvas, bmp) if canvas["seq"] == before == after else None

        canvas, bmp = wh.wait_for(same_frame, f"a still display ({what})")
        width, height, rows = bmp_pixels(bmp)
        self.assertEqual((width, height), (244, 68))
        px = canvas["px"]
        wrong = [(x, y) for y in range(height) for x in range(width)
                 if tuple(px[(y * width + x) * 4:(y * width + x) * 4 + 3]) != rows[y][x]]
        self.assertEqual(wrong[:10], [], f"{what}: {len(wrong)} pixels differ")

    def test_canvas_is_the_terminals_bitmap(self):
        screens = [
            ("operate, transmitting", ["operate", "tx 600"],
             lambda s: s["lamps"]["TX"] and s["lamps"]["OP"]),
            ("the negative display", ["press 19"], negative),
            ("an alarm line", ["press 19", "alarm high swr"], lambda s: s["lamps"]["AL"]),
            ("no answer", ["fault silent"], lambda s: s["state"] == "NO ANSWER"),
        ]
        for what, commands, probe in screens:
            with self.subTest(what):
                for c in commands:
                    self.sim.command(c)
                s = self.wait_page(probe, what)
                if what != "no answer":
                    glyphs = bytes.fromhex(s["display"]["cells"])
                    self.assertTrue(any(g >= 128 for g in glyphs), "graphic glyphs on screen")
                    self.assertNotEqual(s["display"]["inverse"], "0" * 80)
                    self.assertNotEqual(s["status"], 0xFF)
                self.compare_with_bitmap(what)
        self.sim.command("fault none")

    # ---- keys

    def test_each_button_sends_its_code(self):
        for key, code in PLAIN_CODES:
            with self.subTest(key):
                before = len(self.sim.frames())
                self.enabled(key).click()
                self.expect_frames(before, [code], f"{key}'s code {code}")

    def test_a_latch_changes_the_next_keys_code(self):
        # (latch, key, code sent, the latch after it)
        rows = [
            ("DISPLAY", "INPUT", 19, None),
            ("OPERATE", "TUNE", 18, None),
            ("POWER", "C+", 25, "POWER"),
            ("CAT", "L-", 30, "CAT"),
            # A click on the latched button itself releases it and sends its plain code.
            ("POWER", "POWER", 11, None),
        ]
        for latch, key, code, after in rows:
            with self.subTest(f"{latch} then {key}"):
                before = len(self.sim.frames())
                ActionChains(self.driver).context_click(self.enabled(latch)).perform()
                self.wait_page(lambda s: s["latched"] == latch, f"{latch} latched")
                self.assertEqual(self.button(latch).get_attribute("aria-pressed"), "true")
                self.enabled(key).click()
                self.expect_frames(before, [code], f"{key} under {latch}")
                self.wait_page(lambda s: s["latched"] == after, f"latch {after} after {key}")
                if after:
                    # A second right click lets it go; the latch sent nothing.
                    ActionChains(self.driver).context_click(self.button(latch)).perform()
                    self.wait_page(lambda s: s["latched"] is None, f"{latch} released")
                    self.assertEqual(self.button(latch).get_attribute("aria-pressed"), "false")
                    self.assertEqual(self.frames_after(before), [code])

    def test_a_long_press_latches_on_a_touch_screen(self):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.pointer_input import PointerInput
        from selenium.webdriver.common.actions import interaction
        before = len(self.sim.frames())
        power = self.enabled("POWER")
        finger = PointerInput(interaction.POINTER_TOUCH, "finger")
        hold = ActionBuilder(self.driver, mouse=finger)
        hold.pointer_action.move_to(power).pointer_down().pause(1.0).pointer_up()
        hold.perform()
        self.wait_page(lambda s: s["latched"] == "POWER", "POWER latched by a long press")
        # The press that latched clicked nothing; the next key is the latch's.
        self.enabled("L+").click()
        self.expect_frames(before, [29], "L+ under POWER")
        ActionChains(self.driver).context_click(self.button("POWER")).perform()
        self.wait_page(lambda s: s["latched"] is None, "POWER released")

        # A touch screen that calls the long press a context menu while it is
        # held: one latch, and the click that ends the press sends nothing.
        sent = self.bench.js("return window.linampPage.sent.length")
        self.bench.js("""
            const b = arguments[0];
            const at = {bubbles: true, cancelable: true, pointerType: 'touch', isPrimary: true};
            b.dispatchEvent(new PointerEvent('pointerdown', at));
            b.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true}));
            b.dispatchEvent(new PointerEvent('pointerup', at));
            b.click();""", self.button("POWER"))
        self.wait_page(lambda s: s["latched"] == "POWER", "POWER latched by the context menu")
        self.assertEqual(self.bench.js(
            "return window.linampPage.sent.slice(arguments[0]).map(s => [s.key, !!s.latch])",
            sent), [["POWER", True]])
        ActionChains(self.driver).context_click(self.button("POWER")).perform()
        self.wait_page(lambda s: s["latched"] is None, "POWER released")

    def test_the_main_windows_letters(self):
        # (keys typed, code sent)
        rows = [("a", 4), ("u", 9), ("+", 16), ("-", 15), ("s", 17),
                ((Keys.CONTROL, "b"), 2), ((Keys.CONTROL, "l"), 5), ((Keys.CONTROL, "c"), 7),
                ((Keys.ALT, "i"), 1), ((Keys.ALT, "l"), 6), ((Keys.ALT, "-"), 15)]
        body = self.driver.find_element(By.TAG_NAME, "body")
        for typed, code in rows:
            with self.subTest(repr(typed)):
                self.enabled("INPUT")
                before = len(self.sim.frames())
                chain = ActionChains(self.driver)
                if isinstance(typed, tuple):
                    chain.key_down(typed[0]).send_keys(typed[1]).key_up(typed[0])
                else:
                    chain.send_keys(typed)
                chain.perform()
                self.expect_frames(before, [code], f"{typed!r} sends {code}")
        # Ctrl+D latches DISPLAY when let go, and sends nothing itself.
        before = len(self.sim.frames())
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("d").key_up(
            Keys.CONTROL).perform()
        self.wait_page(lambda s: s["latched"] == "DISPLAY", "DISPLAY latched from Ctrl+D")
        self.enabled("INPUT").click()
        self.expect_frames(before, [19], "INPUT under the keyboard's latch")
        body.click()

    def test_off_asks_and_no_sends_nothing(self):
        dialog = self.driver.find_element(By.ID, "ask-off")
        # No: nothing goes out; the SET after it is the next frame.
        for open_it in (lambda: self.enabled("OFF").click(),
                        lambda: ActionChains(self.driver).send_keys("f").perform()):
            before = len(self.sim.frames())
            open_it()
            wh.wait_for(lambda: dialog.get_attribute("open") is not None, "the OFF question")
            self.assertEqual(dialog.text.splitlines()[0], OFF_QUESTION)
            self.assertFalse(self.button("SET").is_enabled(), "keys wait for the answer")
            self.driver.find_element(By.ID, "ask-off-no").click()
            wh.wait_for(lambda: dialog.get_attribute("open") is None, "the question answered")
            self.enabled("SET").click()
            self.expect_frames(before, [17], "SET, and no OFF before it")
        # Yes: OFF goes out, and the amplifier falls silent.
        before = len(self.sim.frames())
        self.enabled("OFF").click()
        wh.wait_for(lambda: dialog.get_attribute("open") is not None, "the OFF question")
        self.driver.find_element(By.ID, "ask-off-yes").click()
        self.expect_frames(before, [10], "OFF after Yes")
        self.wait_page(lambda s: s["state"] == "NO ANSWER", "a silent amplifier")
        self.sim.command("power on")

    def test_a_box_shows_as_a_notice_until_online_again(self):
        notice = self.driver.find_element(By.ID, "notice")
        self.assertFalse(notice.is_displayed())
        # The daemon reconnects at once: what the notice showed meanwhile is
        # recorded as it changes.
        self.bench.js("""
            const n = document.getElementById('notice');
            window.noticesShown = [];
            new MutationObserver(() => window.noticesShown.push(
                [n.checkVisibility() ? n.textContent : null, window.linampPage.state.notice]))
                .observe(n, {attributes: true, childList: true, characterData: true,
                             subtree: true});""")
        self.sim.command("fault hangup")  # a link loss: the daemon's box, then a reconnect
        shown = wh.wait_for(lambda: [text for text, sent in self.bench.js(
            "return window.noticesShown") if text and text == sent], "a notice shown")
        self.assertRegex(shown[0], "[A-Za-z]{3}")
        self.wait_page(lambda s: s["state"] == "ON-LINE" and not s["notice"], "online again")
        self.assertFalse(notice.is_displayed())

    # ---- lamps and the state

    def test_lamps_and_state_follow_the_amplifier(self):
        # (simulator commands, lamps lit, state, keys enabled, ON enabled)
        rows = [
            (["operate"], {"OP", "ON"}, "ON-LINE", True, True),
            (["tx 600"], {"OP", "TX", "ON"}, "ON-LINE", True, True),
            (["tx off", "alarm high swr"], {"AL", "ON"}, "ON-LINE", True, True),
            (["alarm off", "tune"], {"TUNE", "ON"}, "ON-LINE", True, True),
            (["fault silent"], set(), "NO ANSWER", False, True),
            (["fault none"], {"ON"}, "ON-LINE", True, True),
        ]
        for commands, lit, state, keys, on in rows:
            with self.subTest(" ".join(commands)):
                for c in commands:
                    self.sim.command(c)

                def shows():
                    lamps = {l.get_attribute("data-lamp")
                             for l in self.driver.find_elements(By.CSS_SELECTOR, '[data-lit="true"]')}
                    text = self.driver.find_element(By.ID, "state").text
                    return (lamps, text, self.button("SET").is_enabled(),
                            self.button("ON").is_enabled())

                def seen():
                    return (shows(), self.driver.find_element(By.ID, "link").text,
                            {k: v for k, v in self.daemon.state().items()
                             if k not in ("display", "text")})

                wh.wait_for(lambda: shows() == (lit, state, keys, on), f"{lit} lit, {state}",
                            seen=seen)



class OnPulse(unittest.TestCase):
    """ON is no frame but the line pulse: a simulator that sees the lines,
    switched off, comes on from the page's ON button."""

    def test_on_switches_a_silent_amplifier_on(self):
        bench = wh.Bench(ARGS.ampsim, ARGS.linampd, ampsim_args=["--off"], network=True)
        try:
            state = lambda: bench.js("return window.linampPage.state")  # noqa: E731
            wh.wait_for(lambda: state()["state"] == "NO ANSWER", "a silent amplifier")
            on = bench.driver.find_element(By.CSS_SELECTOR, 'button[data-key="ON"]')
            keys = bench.driver.find_element(By.CSS_SELECTOR, 'button[data-key="SET"]')
            wh.wait_for(on.is_enabled, "ON enabled while silent")
            self.assertFalse(keys.is_enabled(), "the other keys off while silent")
            on.click()
            wh.wait_for(lambda: state()["state"] == "ON-LINE" and state()["lamps"]["ON"],
                        "the amplifier on after the pulse",
                        seen=lambda: {k: v for k, v in state().items()
                                      if k not in ("display", "text")})
            # Connecting sends 101; the pulse itself is no frame.
            self.assertEqual([c for _, c in bench.sim.frames() if c != 101], [],
                             "ON sent no frame")
        finally:
            bench.close()


class DaemonRestart(unittest.TestCase):
    def test_the_page_says_it_lost_the_terminal_and_comes_back(self):
        bench = wh.Bench(ARGS.ampsim, ARGS.linampd)
        try:
            link = bench.driver.find_element(By.ID, "link")
            ant = bench.driver.find_element(By.CSS_SELECTOR, 'button[data-key="ANT"]')
            wh.wait_for(ant.is_enabled, "ANT enabled")
            self.assertFalse(link.is_displayed())

            def lost():
                wh.wait_for(lambda: link.is_displayed() and not ant.is_enabled(),
                            "the page telling the terminal is gone")

            bench.restart_daemon(between=lost)
            # The same token, from its file: the page's cookie still holds.
            wh.wait_for(lambda: ant.is_enabled() and not link.is_displayed(), "the page back")
            before = len(bench.sim.frames())
            ant.click()
            wh.wait_for(lambda: [c for _, c in bench.sim.frames()[before:]] == [4], "ANT sent")
        finally:
            bench.close()


def take_screenshots(directory):
    """The README's pictures: the page on a phone-sized window and a desktop one."""
    bench = wh.Bench(ARGS.ampsim, ARGS.linampd)
    try:
        bench.sim.command("operate")
        bench.sim.command("tx 600")
        for name, width, height in (("web-phone", 360, 860), ("web-desktop", 1100, 820)):
            bench.driver.set_window_size(width, height)
            wh.wait_for(lambda: bench.js("return window.innerWidth") <= width, name)
            wh.wait_for(lambda: bench.js(
                "const s = window.linampPage.state; return s && s.lamps.TX && s.text.includes('600W')"),
                "600 W out")
            path = os.path.join(directory, name + ".png")
            bench.driver.save_screenshot(path)
            print(path)
    finally:
        bench.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--ampsim", required=True)
    parser.add_argument("--linampd", required=True)
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    if ARGS.screenshots:
        take_screenshots(ARGS.screenshots)
        return
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
