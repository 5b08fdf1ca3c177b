// The page around the program: draws the text screen, takes the keys, and
// starts a fresh run of the program after each one has ended.
(function () {
  'use strict';

  const COLUMNS = 80;
  const ROWS = 25;
  const CURSOR_SHAPES = ['hidden', 'block', 'normal'];

  const page = document.getElementById('page');
  const screen = document.getElementById('screen');
  const ended = document.getElementById('ended');
  const endedOutput = document.getElementById('ended-output');
  const endedStatus = document.getElementById('ended-status');

  // The screen's rows; the cursor and the ended page above them.
  const rows = [];
  const fragment = document.createDocumentFragment();
  for (let row = 0; row < ROWS; row++) {
    const line = document.createElement('div');
    line.className = 'r';
    fragment.appendChild(line);
    rows.push(line);
  }
  screen.insertBefore(fragment, screen.firstChild);
  const cursor = document.getElementById('cursor');
  // What each cell shows now: character << 8 | attribute; and the cursor.
  const shown = new Uint32Array(COLUMNS * ROWS);
  let cursorLook = 'hidden';
  let cursorColumn = 0;
  let cursorRow = 0;

  const character = (value) => (value >>> 8 === 0 ? ' ' : String.fromCodePoint(value >>> 8));
  const colours = (attr) => 'f' + (attr & 0x0f) + ' b' + ((attr >> 4) & 0x07);

  // Draws a row afresh: one run for each stretch of cells in one attribute.
  function drawRow(row) {
    const runs = [];
    const end = (row + 1) * COLUMNS;
    for (let start = row * COLUMNS; start < end;) {
      const attr = shown[start] & 0xff;
      let text = '';
      let i = start;
      for (; i < end && (shown[i] & 0xff) === attr; i++) text += character(shown[i]);
      const run = document.createElement('span');
      run.className = colours(attr);
      run.textContent = text;
      runs.push(run);
      start = i;
    }
    rows[row].replaceChildren(...runs);
  }

  // Brings the page up to date with the program's screen; only the rows
  // that changed are drawn again.
  function present(values, column, row, shape) {
    for (let r = 0; r < ROWS; r++) {
      let changed = false;
      for (let i = r * COLUMNS; i < (r + 1) * COLUMNS; i++) {
        if (values[i] !== shown[i]) {
          shown[i] = values[i];
          changed = true;
        }
      }
      if (changed) drawRow(r);
    }
    // The cursor, where the program shows one: changed only when it moves
    // or changes shape or colour.
    const inside = column >= 1 && column <= COLUMNS && row >= 1 && row <= ROWS;
    const look = inside && CURSOR_SHAPES[shape] !== 'hidden'
      ? CURSOR_SHAPES[shape] + ' f' + (shown[(row - 1) * COLUMNS + (column - 1)] & 0x0f)
      : 'hidden';
    if (look !== cursorLook) {
      cursorLook = look;
      cursor.className = look;
    }
    if (look !== 'hidden' && (column !== cursorColumn || row !== cursorRow)) {
      cursorColumn = column;
      cursorRow = row;
      cursor.style.setProperty('--column', String(column));
      cursor.style.setProperty('--row', String(row));
    }
  }

  // Whole device pixels per cell, twice as high as wide, as large as fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const across = Math.floor((window.innerWidth * ratio) / COLUMNS);
    const down = Math.floor((window.innerHeight * ratio) / (ROWS * 2));
    const width = Math.max(1, Math.min(across, down)) / ratio;
    const font = fontMetrics();
    // The font size whose line (ascent and descent) is exactly a cell high,
    // so that the frame's double lines join from row to row, and the
    // spacing that puts the characters a cell apart.
    const size = (2 * width) / font.height;
    screen.style.setProperty('--cw', width + 'px');
    screen.style.setProperty('--ch', 2 * width + 'px');
    screen.style.setProperty('--font-size', size + 'px');
    screen.style.setProperty('--letter-spacing', width - font.advance * size + 'px');
  }

  // The screen font's line height and advance, per pixel of font size.
  function fontMetrics() {
    const probe = document.createElement('span');
    probe.textContent = '\u2588'.repeat(10);
    probe.style.fontFamily = getComputedStyle(screen).fontFamily;
    probe.style.fontSize = '100px';
    probe.style.lineHeight = 'normal';
    probe.style.letterSpacing = '0';
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    probe.style.whiteSpace = 'pre';
    document.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    const height = box.height / 100;
    const advance = box.width / 1000;
    return {
      height: height > 0.5 && height < 3 ? height : 1.2,
      advance: advance > 0.2 && advance < 2 ? advance : 0.6,
    };
  }

  window.addEventListener('resize', fit);
  fit();

  // The program's WebAssembly, decoded once; each run instantiates it anew.
  const wasmBinary = Uint8Array.from(
    atob(document.getElementById('kubomat-wasm').textContent.trim()),
    (c) => c.charCodeAt(0),
  );

  // One run of the program: a new instance of the module, so that every
  // variable starts at its initial value.
  let run = null;
  let runs = 0;
  let wakeups = 0;

  function startRun() {
    const thisRun = {
      instance: null,
      state: 'starting',
      output: [],
      keyWaiter: null,
      timer: null,
    };
    run = thisRun;
    runs++;
    ended.hidden = true;
    screen.classList.remove('ended');
    // A blank screen until the program draws.
    shown.fill(0x20 << 8 | 0x07);
    for (let row = 0; row < ROWS; row++) drawRow(row);
    present(shown, 1, 1, 0);
    const say = (text) => thisRun.output.push(String(text));
    createKubomat({
      wasmBinary,
      print: say,
      printErr: say,
      onExit: (status) => finish(thisRun, 'Exit status ' + status + '.'),
      onAbort: (what) => finish(thisRun, 'KUBOMAT stopped: ' + what),
      kubomatPage: {
        present: (values, column, row, shape) => {
          if (run === thisRun) present(values, column, row, shape);
        },
        whenKey: (wake) => {
          thisRun.keyWaiter = wake;
        },
        after: (milliseconds, wake) => {
          thisRun.timer = setTimeout(() => {
            thisRun.timer = null;
            wakeups++;
            wake();
          }, milliseconds);
        },
      },
    }).then((instance) => {
      thisRun.instance = instance;
      if (thisRun.state === 'starting') thisRun.state = 'running';
    }, (error) => finish(thisRun, 'KUBOMAT could not start: ' + error));
  }

  function finish(thisRun, message) {
    if (thisRun.state === 'ended') return;
    thisRun.state = 'ended';
    thisRun.keyWaiter = null;
    if (thisRun.timer !== null) clearTimeout(thisRun.timer);
    endedStatus.textContent = message;
    endedOutput.textContent = thisRun.output.join('\n');
    endedOutput.hidden = thisRun.output.length === 0;
    ended.hidden = false;
    screen.classList.add('ended');
  }

  // A key for the program, or after it has ended, the key that starts anew.
  // Keys with Ctrl, Alt or Meta stay the browser's, as do keys the console
  // does not know. F5, F11 and F12 reach the program and the browser both.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'Dead', 'Unidentified', 'Process']);
  screen.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    // AltGr (reported as Ctrl and Alt on some systems) types characters.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (!altGraph && (event.ctrlKey || event.metaKey || event.altKey)) return;
    if (run.state === 'ended') {
      if (event.repeat || BROWSER_KEYS.has(event.key) || MODIFIERS.has(event.key)) return;
      event.preventDefault();
      startRun();
      return;
    }
    const instance = run.instance;
    if (instance === null) return;
    instance.stringToUTF8(event.key, instance._kubomat_web_key_buffer(), 64);
    if (instance._kubomat_web_key() === 0) return;
    if (!BROWSER_KEYS.has(event.key)) event.preventDefault();
    const wake = run.keyWaiter;
    if (wake !== null) {
      run.keyWaiter = null;
      wakeups++;
      wake();
    }
  });

  // A click or tap gives the screen the keyboard.
  page.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    screen.focus({ preventScroll: true });
  });

  // A read-only view of the screen as the page draws it, for tests and
  // benchmarks: what each cell shows, in which colours, and the cursor.
  // The run of a row that holds a column, and the column's place in it.
  function cellAt(column, row) {
    let offset = column - 1;
    for (const run of rows[row - 1].children) {
      const text = run.textContent;
      if (offset < text.length) return { run, char: text[offset] };
      offset -= text.length;
    }
    return null;
  }
  window.kubomatScreen = Object.freeze({
    columns: COLUMNS,
    rows: ROWS,
    cell(column, row) {
      const { run, char } = cellAt(column, row);
      const style = getComputedStyle(run);
      return { char, color: style.color, background: style.backgroundColor };
    },
    text(row) {
      return rows[row - 1].textContent;
    },
    cursor() {
      const style = getComputedStyle(cursor);
      if (style.display === 'none') return { visible: false };
      const box = cursor.getBoundingClientRect();
      const origin = screen.getBoundingClientRect();
      const bar = getComputedStyle(cursor, '::after');
      return {
        visible: true,
        column: Math.round((box.left - origin.left) / box.width) + 1,
        row: Math.round((box.top - origin.top) / box.height) + 1,
        shape: parseFloat(bar.height) >= box.height * 0.99 ? 'block' : 'normal',
        color: bar.backgroundColor,
      };
    },
    state: () => run.state,
    ended: () => (ended.hidden ? null : ended.innerText),
    focused: () => document.activeElement === screen,
    runs: () => runs,
    wakeups: () => wakeups,
  });

  startRun();
  screen.focus({ preventScroll: true });
})();
