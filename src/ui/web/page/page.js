// The web view: draws the state the terminal pushes and forwards the keys.
// What a key does, when it is enabled and what the display shows is decided
// by the terminal; this script only shows it and sends what was pressed.
(() => {
  'use strict';

  const data = JSON.parse(document.getElementById('terminal-data').textContent);
  const canvas = document.getElementById('display');
  const context = canvas.getContext('2d');
  const screen = document.getElementById('screen');
  const stateText = document.getElementById('state');
  const deviceText = document.getElementById('device');
  const spoken = document.getElementById('display-text');
  const notice = document.getElementById('notice');
  const linkNote = document.getElementById('link');
  const askOff = document.getElementById('ask-off');
  document.getElementById('ask-off-text').textContent = data.offQuestion;

  const buttons = new Map();
  for (const b of document.querySelectorAll('button[data-key]')) buttons.set(b.dataset.key, b);
  const lamps = Array.from(document.querySelectorAll('[data-lamp]'));

  // What tests and benchmarks read: each draw's seq, the terminal's stamp
  // and when the page drew it, and each key sent and when, on the clock of
  // performance.timeOrigin.
  const probe = (window.linampPage = { seq: -1, drawnSeq: -1, draws: [], sent: [] });
  const kKept = 4096;  // of each

  let font = null;
  let state = null;
  let connected = false;

  // ---- the display, cell by cell as the terminal's bitmap draws it

  function parseFont(f) {
    const glyphs = new Uint8Array(256 * f.cellHeight);
    f.glyphs.forEach((hex, g) => {
      for (let i = 0; i < f.cellHeight; ++i)
        glyphs[g * f.cellHeight + i] = parseInt(hex.substr(2 * i, 2), 16);
    });
    return { ...f, glyphs };
  }

  function rgb(colour) {
    const v = parseInt(colour.slice(1), 16);
    return [(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff];
  }

  function draw(s) {
    const f = font;
    const d = s.display;
    const back = rgb(d.back);
    const fore = rgb(d.fore);
    const image = context.createImageData(f.width, f.height);
    const px = image.data;
    const put = (x, y, c) => {
      if (x < 0 || x >= f.width || y < 0 || y >= f.height) return;
      const o = (y * f.width + x) * 4;
      px[o] = c[0];
      px[o + 1] = c[1];
      px[o + 2] = c[2];
      px[o + 3] = 255;
    };
    for (let y = 0; y < f.height; ++y) for (let x = 0; x < f.width; ++x) put(x, y, back);
    for (let row = 0; row < f.rows; ++row) {
      for (let column = 0; column < f.columns; ++column) {
        const n = row * f.columns + column;
        const glyph = parseInt(d.cells.substr(2 * n, 2), 16);
        const inverse = (parseInt(d.inverse.substr(2 * (n >> 3), 2), 16) >> (7 - (n & 7))) & 1;
        const x0 = f.margin + f.cellWidth * column;
        const y0 = f.margin + f.cellHeight * row;
        for (let i = 0; i < f.cellHeight; ++i) {
          let bits = f.glyphs[glyph * f.cellHeight + i];
          if (inverse) bits = ~bits & 0xff;
          // Eight pixels, the last two always background: the next cell,
          // drawn after this one, covers them, or they fall on the margin.
          for (let j = 0; j < 8; ++j) {
            const mask = j < 6 ? 0x20 >> j : 0;
            put(x0 + j, y0 + i, bits & mask ? fore : back);
          }
        }
      }
    }
    context.putImageData(image, 0, 0);
    screen.style.background = d.back;
    probe.drawnSeq = s.seq;
    probe.draws.push({ seq: s.seq, stamp: s.stamp, at: performance.timeOrigin + performance.now() });
    if (probe.draws.length > kKept) probe.draws.splice(0, probe.draws.length - kKept);
  }

  // ---- the display's text for a screen reader: a line of its own per row,
  // so a change is read as the rows it touched, and at most four times a
  // second, as the desktop program announces it

  const kSpokenEveryMs = 250;
  let spokenText = '';
  let spokenAt = -Infinity;
  let spokenTimer = null;

  function speak() {
    spokenTimer = null;
    spokenAt = performance.now();
    const lines = spokenText.split('\n');
    while (spoken.children.length > lines.length) spoken.lastElementChild.remove();
    lines.forEach((line, i) => {
      let row = spoken.children[i];
      if (!row) row = spoken.appendChild(document.createElement('div'));
      if (row.textContent !== line) row.textContent = line;
    });
  }

  function spokenChanged(text) {
    if (text === spokenText) return;
    spokenText = text;
    if (spokenTimer !== null) return;
    const wait = spokenAt + kSpokenEveryMs - performance.now();
    if (wait <= 0) speak();
    else spokenTimer = setTimeout(speak, wait);
  }

  // ---- everything else the state shows

  function keyEnabled(key) {
    if (!state || !connected || state.role !== 'control' || askOff.open) return false;
    return key === data.onKey ? state.onEnabled : state.keysEnabled;
  }

  function showKeys() {
    for (const [key, b] of buttons) {
      b.disabled = !keyEnabled(key);
      if (b.dataset.latches) b.setAttribute('aria-pressed', String(!!state && state.latched === key));
    }
  }

  function showBanner(element, text) {
    element.textContent = text;
    element.hidden = !text;
  }

  function render(s) {
    state = s;
    probe.state = s;
    probe.seq = s.seq;
    stateText.textContent = s.state;
    deviceText.textContent = s.device || '';
    for (const lamp of lamps) {
      const lit = !!s.lamps[lamp.dataset.lamp];
      lamp.dataset.lit = String(lit);
      lamp.setAttribute('aria-label', `${lamp.dataset.lamp} lamp, ${lit ? 'lit' : 'dark'}`);
    }
    spokenChanged(s.text);
    showBanner(notice, s.notice || '');
    if (s.role !== 'control' && !linkNote.textContent)
      showBanner(linkNote, 'This page only views the amplifier: the keys need the control token.');
    showKeys();
    if (font) draw(s);
  }

  // ---- the terminal's pushes

  fetch('/api/font', { credentials: 'same-origin', cache: 'no-store' })
    .then((r) => (r.ok ? r.json() : Promise.reject(new Error(`font: ${r.status}`))))
    .then((f) => {
      font = parseFont(f);
      if (state) draw(state);
    })
    .catch(() => showBanner(linkNote, 'The display font could not be loaded; reload the page.'));

  const events = new EventSource('/api/events');
  events.addEventListener('state', (e) => {
    if (!connected) {
      connected = true;
      showBanner(linkNote, '');
    }
    render(JSON.parse(e.data));
  });
  events.addEventListener('error', () => {
    connected = false;
    if (events.readyState === EventSource.CLOSED) {
      showBanner(linkNote, 'This page has no access: open the URL the program shows under "Web view…".');
    } else {
      showBanner(linkNote, 'The connection to the terminal is lost; trying again…');
    }
    if (state) showKeys();
  });

  // ---- keys

  function send(body) {
    probe.sent.push({ ...body, at: performance.timeOrigin + performance.now() });
    if (probe.sent.length > kKept) probe.sent.splice(0, probe.sent.length - kKept);
    return fetch('/api/keys', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    })
      .then((r) => {
        if (r.status === 401 || r.status === 403)
          showBanner(linkNote, 'This page may not send keys: open the control URL the program shows under "Web view…".');
      })
      .catch(() => {});
  }

  function press(key) {
    if (!keyEnabled(key)) return;
    if (key === data.offKey) {
      askOff.returnValue = '';
      askOff.showModal();
      showKeys();
    } else {
      send({ key });
    }
  }

  function latch(key) {
    if (keyEnabled(key)) send({ key, latch: true });
  }

  askOff.addEventListener('close', () => {
    const yes = askOff.returnValue === 'yes';
    showKeys();
    if (yes) send({ key: data.offKey, confirm: true });
  });

  // A long press is the right click of a touch screen.
  const kHoldMs = 500;
  for (const [key, b] of buttons) {
    let hold = null;
    let latchedByHold = false;
    const endHold = () => {
      clearTimeout(hold);
      hold = null;
    };
    b.addEventListener('click', (e) => {
      if (latchedByHold) {
        latchedByHold = false;
        e.preventDefault();
        return;
      }
      press(key);
    });
    b.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      // A touch screen may call a long press a context menu before the hold
      // is over: one latch for the two, and no click after it.
      const byTouch = hold !== null;
      endHold();
      if (latchedByHold || !b.dataset.latches) return;
      latch(key);
      if (byTouch) latchedByHold = true;
    });
    if (!b.dataset.latches) continue;
    b.addEventListener('pointerdown', (e) => {
      latchedByHold = false;
      if (e.pointerType === 'mouse') return;
      endHold();
      hold = setTimeout(() => {
        hold = null;
        latchedByHold = true;
        latch(key);
      }, kHoldMs);
    });
    for (const end of ['pointerup', 'pointercancel', 'pointerleave']) b.addEventListener(end, endHold);
  }

  // The main window's letters: a typed letter is its key, F asks to switch
  // off when let go, Ctrl with B, C or L sends the minus key and Ctrl with
  // D, O, P or T latches when let go; with Alt, a button's underlined letter
  // clicks it, as on the keypad.
  const latchesOnRelease = new Map();
  let offOnRelease = false;
  const letterOf = (e) => (e.key.length === 1 ? e.key.toUpperCase() : '');

  document.addEventListener('keydown', (e) => {
    if (askOff.open || e.metaKey) return;
    const letter = letterOf(e);
    if (!letter) return;
    if (e.altKey) {
      const key = e.ctrlKey ? undefined : data.alt[letter];
      if (key === undefined) return;
      e.preventDefault();
      if (!e.repeat) press(key);
      return;
    }
    if (e.ctrlKey) {
      const c = data.ctrl[letter];
      if (!c) return;
      e.preventDefault();
      if (c.latch) latchesOnRelease.set(letter, c.key);
      else press(c.key);
      return;
    }
    if (letter === data.offLetter) {
      e.preventDefault();
      offOnRelease = !e.repeat;
      return;
    }
    const key = data.typed[letter];
    if (key === undefined) return;
    e.preventDefault();
    press(key);
  });

  document.addEventListener('keyup', (e) => {
    const letter = letterOf(e);
    if (latchesOnRelease.has(letter)) {
      latch(latchesOnRelease.get(letter));
      latchesOnRelease.delete(letter);
    } else if (letter === data.offLetter && offOnRelease) {
      offOnRelease = false;
      press(data.offKey);
    }
  });

  // The letters, listed from the same table the keys above run on.
  const help = document.getElementById('keys-help');
  const item = (keys, what) => {
    const li = document.createElement('li');
    keys.forEach((k, i) => {
      if (i) li.append('+');
      const kbd = document.createElement('kbd');
      kbd.textContent = k;
      li.append(kbd);
    });
    li.append(` ${what}`);
    help.append(li);
  };
  for (const [letter, key] of Object.entries(data.typed)) item([letter], key);
  item([data.offLetter], `${data.offKey} (asks first)`);
  for (const [letter, c] of Object.entries(data.ctrl))
    item(['Ctrl', letter], c.latch ? `latches ${c.key} when let go` : c.key);
  item(['Alt', 'letter'], 'the button whose letter is underlined');
  const li = document.createElement('li');
  li.textContent = `Right click or long press on ${data.latchKeys.join(', ')}: latch or release it.`;
  help.append(li);
})();
