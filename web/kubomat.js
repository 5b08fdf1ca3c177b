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

  // The screen's cells, row by row, as one grid; the cursor above them.
  const cells = [];
  const fragment = document.createDocumentFragment();
  for (let i = 0; i < COLUMNS * ROWS; i++) {
    const cell = document.createElement('div');
    cell.className = 'c f7 b0';
    cell.textContent = ' ';
    fragment.appendChild(cell);
    cells.push(cell);
  }
  screen.insertBefore(fragment, screen.firstChild);
  const cursor = document.getElementById('cursor');
  // What each cell shows now: character << 8 | attribute.
  const shown = new Uint32Array(COLUMNS * ROWS).fill(0x20 << 8 | 0x07);

  function present(values, column, row, shape) {
    for (let i = 0; i < values.length; i++) {
      const value = values[i];
      if (value === shown[i]) continue;
      shown[i] = value;
      const code = value >>> 8;
      const attr = value & 0xff;
      const cell = cells[i];
      // Code point 0 is a blank cell.
      cell.textContent = code === 0 ? ' ' : String.fromCodePoint(code);
      cell.className = 'c f' + (attr & 0x0f) + ' b' + ((attr >> 4) & 0x07);
    }
    const inside = column >= 1 && column <= COLUMNS && row >= 1 && row <= ROWS;
    cursor.style.setProperty('--column', String(column));
    cursor.style.setProperty('--row', String(row));
    const under = inside ? shown[(row - 1) * COLUMNS + (column - 1)] & 0x0f : 7;
    cursor.className = (inside && CURSOR_SHAPES[shape]) || 'hidden';
    cursor.classList.add('f' + under);
  }

  // Whole device pixels per cell, twice as high as wide, as large as fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const across = Math.floor((window.innerWidth * ratio) / COLUMNS);
    const down = Math.floor((window.innerHeight * ratio) / (ROWS * 2));
    const width = Math.max(1, Math.min(across, down)) / ratio;
    screen.style.setProperty('--cw', width + 'px');
    screen.style.setProperty('--ch', 2 * width + 'px');
    // The font size whose line (ascent and descent) is exactly a cell high,
    // so that the double lines of the frame join from row to row.
    screen.style.setProperty('--font-size', (2 * width) / fontLineHeight() + 'px');
  }

  function fontLineHeight() {
    const probe = document.createElement('span');
    probe.textContent = '\u2588';
    probe.style.fontFamily = getComputedStyle(screen).fontFamily;
    probe.style.fontSize = '100px';
    probe.style.lineHeight = 'normal';
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    document.body.appendChild(probe);
    const height = probe.getBoundingClientRect().height / 100;
    probe.remove();
    return height > 0.5 && height < 3 ? height : 1.2;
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
    // A blank screen until the program draws.
    shown.fill(0xffffffff);
    present(new Uint32Array(COLUMNS * ROWS).fill(0x20 << 8 | 0x07), 1, 1, 0);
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
    });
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
  }

  // A key for the program, or after it has ended, the key that starts anew.
  // Keys with Ctrl, Alt or Meta stay the browser's, as do keys the console
  // does not know. F5, F11 and F12 reach the program and the browser both.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  screen.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (event.ctrlKey || event.metaKey || (event.altKey && !altGraph)) return;
    if (run.state === 'ended') {
      if (event.repeat || BROWSER_KEYS.has(event.key)) return;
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
  function cellBox(column, row) {
    return cells[(row - 1) * COLUMNS + (column - 1)];
  }
  window.kubomatScreen = Object.freeze({
    columns: COLUMNS,
    rows: ROWS,
    cell(column, row) {
      const cell = cellBox(column, row);
      const style = getComputedStyle(cell);
      return { char: cell.textContent, color: style.color, background: style.backgroundColor };
    },
    text(row) {
      let line = '';
      for (let column = 1; column <= COLUMNS; column++) line += cellBox(column, row).textContent;
      return line;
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
