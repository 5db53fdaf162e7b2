#!/usr/bin/python3
"""The web view's two latencies on loopback, in headless Chromium:

  frame to page:  the state's "stamp" (when the session made the change) to
                  the moment the page has drawn it into its canvas;
  click to link:  a button's click in the page to its frame arriving at the
                  simulator (ampsim's frame log).

  bench/web_latency.py --ampsim build/plain/tools/ampsim/ampsim \
                       --linampd build/plain/src/ui/web/linampd/linampd [--samples N]

The stamps and the frame log are on the steady clock (CLOCK_MONOTONIC); the
page's times on its own clock (performance.timeOrigin + now()). The offset
between the two is taken from the page's clock read between two monotonic
readings, the narrowest of many such brackets; its half-width is printed as
the figures' uncertainty.
"""

import argparse
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing left beside the sources

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "ui", "web"))
import webharness as wh  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def page_clock_offset(bench, tries=200):
    """page time - monotonic time, in ms, and the bracket's half-width."""
    best = None
    for _ in range(tries):
        t0 = time.monotonic()
        page = bench.js("return performance.timeOrigin + performance.now()")
        t1 = time.monotonic()
        width = (t1 - t0) * 500.0
        if best is None or width < best[1]:
            best = (page - (t0 + t1) * 500.0, width)
    return best


def frame_to_page(bench, samples):
    """Changes the display once per sample and waits until the page drew it."""
    bench.js("window.linampPage.draws.length = 0")
    for i in range(samples):
        seen = bench.js("return window.linampPage.drawnSeq")
        bench.sim.command(f"lc {i % 200 + 20} {(i * 7) % 200 + 20}")
        wh.wait_for(lambda: bench.js("return window.linampPage.drawnSeq") > seen, "a new frame")
    return bench.js("return window.linampPage.draws")


def click_to_link(bench, samples):
    """Clicks L+ and L- in turn, each once the one before has reached the link,
    and no faster than the server's key rate (20 a second) lets them through."""
    from selenium.webdriver.common.by import By
    out = []
    buttons = [bench.driver.find_element(By.CSS_SELECTOR, f'button[data-key="{k}"]')
               for k in ("L+", "L-")]
    last = 0.0
    for i in range(samples):
        time.sleep(max(0.0, last + 0.06 - time.monotonic()))
        last = time.monotonic()
        before = len(bench.sim.frames())
        sent = bench.js("return window.linampPage.sent.length")
        b = buttons[i % 2]
        wh.wait_for(b.is_enabled, "an enabled button")
        b.click()
        wh.wait_for(lambda: len(bench.sim.frames()) > before, "the key's frame")
        at = bench.js("return window.linampPage.sent[arguments[0]].at", sent)
        out.append((at, bench.sim.frames()[before][0] * 1000.0))
    return out


def report(name, values, goal, uncertainty):
    print(f"{name}: n={len(values)} min={min(values):.2f} ms p50={percentile(values, 50):.2f} ms "
          f"p99={percentile(values, 99):.2f} ms max={max(values):.2f} ms "
          f"mean={statistics.mean(values):.2f} ms (clock offset +-{uncertainty:.2f} ms; "
          f"goal p99 <= {goal} ms)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ampsim", required=True)
    parser.add_argument("--linampd", required=True)
    parser.add_argument("--samples", type=int, default=300)
    args = parser.parse_args()
    bench = wh.Bench(args.ampsim, args.linampd)
    try:
        offset, width = page_clock_offset(bench)
        draws = frame_to_page(bench, args.samples)
        clicks = click_to_link(bench, args.samples)
        offset2, width2 = page_clock_offset(bench)
        # The clocks' drift over the run, folded into the uncertainty.
        drift = abs(offset2 - offset)
        offset = (offset + offset2) / 2
        uncertainty = max(width, width2) + drift / 2
        drawn = [d["at"] - (d["stamp"] + offset) for d in draws if d["stamp"]]
        link = [frame - (at - offset) for at, frame in clicks]
        report("frame to page", drawn, 20, uncertainty)
        report("click to link", link, 20, uncertainty)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
