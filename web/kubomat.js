// The page around the program: draws the text screen, takes the keys (from
// the keyboard and from the on-screen keys), tells a screen reader what
// changed, pauses the program while the page is hidden, and starts a fresh
// run of the program after each one has ended.
(function () {
  'use strict';

  const COLUMNS = 80;
  const ROWS = 25;
  const CURSOR_SHAPES = ['hidden', 'block', 'normal'];
  // The text screen's sixteen colours, from the style sheet's --palette
  // (which the page's build writes from the console's palette table).
  const PALETTE = getComputedStyle(document.documentElement).getPropertyValue('--palette')
    .trim().split(/\s+/);

  const page = document.getElementById('page');
  const screen = document.getElementById('screen');
  const lines = document.getElementById('lines');
  const ended = document.getElementById('ended');
  const endedOutput = document.getElementById('ended-output');
  const endedStatus = document.getElementById('ended-status');
  const controls = document.getElementById('controls');
  const bar = document.getElementById('bar');
  const showControls = document.getElementById('show-controls');
  const fullscreen = document.getElementById('fullscreen');
  const announcer = document.getElementById('announce');
  const failure = document.getElementById('failure');

  // What the page needs of the browser, checked before anything starts:
  // the reason it cannot run, or null.
  function missing() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      return 'it needs WebAssembly, which this browser does not offer or has turned off.';
    }
    const needed = [['Promise', typeof Promise], ['Uint32Array', typeof Uint32Array],
      ['atob', typeof atob], ['matchMedia', typeof matchMedia]];
    const absent = needed.filter(([, type]) => type !== 'function').map(([name]) => name);
    if (absent.length > 0) return `it needs ${absent.join(', ')}, which this browser does not offer.`;
    if (context === null) return 'it needs to draw on a canvas, which this browser does not allow.';
    return null;
  }

  // The page cannot run the game: it says so once, and offers nothing to try.
  let failed = false;
  function fail(reason) {
    if (failed) return;
    failed = true;
    if (run) {
      run.state = 'failed';
      endRun(run);
    }
    stopRepeat();
    screen.hidden = true;
    controls.hidden = true;
    bar.hidden = true;
    failure.textContent = 'This browser cannot run KUBOMAT: ' + reason;
    failure.hidden = false;
  }

  // The screen's rows; the line drawing, the cursor and the ended page above them.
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

  // Draws a row afresh: one run for each stretch of cells in one attribute,
  // the line characters (drawn as geometry over their cells) in runs of
  // their own, their glyphs not painted.
  function drawRow(row) {
    const runs = [];
    const end = (row + 1) * COLUMNS;
    for (let start = row * COLUMNS; start < end;) {
      const attr = shown[start] & 0xff;
      const geometric = drawnAsGeometry(shown[start]);
      let text = '';
      let i = start;
      for (; i < end && (shown[i] & 0xff) === attr && drawnAsGeometry(shown[i]) === geometric; i++) {
        text += character(shown[i]);
      }
      const run = document.createElement('span');
      run.className = geometric ? colours(attr) + ' g' : colours(attr);
      run.textContent = text;
      runs.push(run);
      start = i;
    }
    rows[row].replaceChildren(...runs);
    drawLines(row);
  }

  // ---- Line drawing as geometry ------------------------------------------
  //
  // The single and double lines, their corners and tees, and the solid
  // blocks are drawn as rectangles in whole device pixels, the same in every
  // cell, so that they join from cell to cell whatever the font's glyphs
  // are. Each line character is its four arms: left, right, up, down, each
  // none (0), single (1) or double (2).
  const ARMS = new Map();
  [['─', 1, 1, 0, 0], ['│', 0, 0, 1, 1], ['┌', 0, 1, 0, 1], ['┐', 1, 0, 0, 1], ['└', 0, 1, 1, 0],
    ['┘', 1, 0, 1, 0], ['├', 0, 1, 1, 1], ['┤', 1, 0, 1, 1], ['┬', 1, 1, 0, 1], ['┴', 1, 1, 1, 0],
    ['┼', 1, 1, 1, 1], ['═', 2, 2, 0, 0], ['║', 0, 0, 2, 2], ['╔', 0, 2, 0, 2], ['╗', 2, 0, 0, 2],
    ['╚', 0, 2, 2, 0], ['╝', 2, 0, 2, 0], ['╠', 0, 2, 2, 2], ['╣', 2, 0, 2, 2], ['╦', 2, 2, 0, 2],
    ['╩', 2, 2, 2, 0], ['╬', 2, 2, 2, 2], ['╒', 0, 2, 0, 1], ['╓', 0, 1, 0, 2], ['╕', 2, 0, 0, 1],
    ['╖', 1, 0, 0, 2], ['╘', 0, 2, 1, 0], ['╙', 0, 1, 2, 0], ['╛', 2, 0, 1, 0], ['╜', 1, 0, 2, 0],
    ['╞', 0, 2, 1, 1], ['╟', 0, 1, 2, 2], ['╡', 2, 0, 1, 1], ['╢', 1, 0, 2, 2], ['╤', 2, 2, 0, 1],
    ['╥', 1, 1, 0, 2], ['╧', 2, 2, 1, 0], ['╨', 1, 1, 2, 0], ['╪', 2, 2, 1, 1], ['╫', 1, 1, 2, 2],
  ].forEach(([c, ...arms]) => ARMS.set(c.codePointAt(0), arms));
  // The solid blocks, as the part of the cell they fill: [x0, y0, x1, y1] in halves.
  const BLOCKS = new Map([[0x2588, [0, 0, 2, 2]], [0x2580, [0, 0, 2, 1]], [0x2584, [0, 1, 2, 2]],
    [0x258c, [0, 0, 1, 2]], [0x2590, [1, 0, 2, 2]]]);
  const drawnAsGeometry = (value) => ARMS.has(value >>> 8) || BLOCKS.has(value >>> 8);

  // Where the tracks of a line lie across a cell `size` device pixels wide
  // (or high), for lines `t` thick: s for a single line, a and b for the two
  // of a double one.
  function trackPlaces(size, t) {
    const s = Math.floor((size - t) / 2);
    const d = Math.max(1, Math.min(2 * t, s));
    return { s, a: s - d, b: s + d };
  }

  // The stretch [from, to) along the axis of one track of an arm: `toStart`
  // for the arm towards the left or top edge, `w` its weight, `opposite` the
  // weight of the arm across from it, `p1` and `p2` the arms at right
  // angles (up and down, or left and right), `side` which track of a double
  // arm (-1 the one nearer p1, +1 nearer p2, 0 a single one), `across` the
  // places of the tracks at right angles.
  function stretch(toStart, w, opposite, p1, p2, side, across, size, t) {
    let stop; // for the arm towards the start: where it ends
    let start; // for the arm towards the end: where it begins
    const perpendicular = Math.max(p1, p2);
    if (opposite === w && p1 === p2 && p1 > 0 && !(w === 2 && p1 === 2)) {
      // A straight crossing: both lines run through.
      stop = size;
      start = 0;
    } else if (perpendicular === 0) {
      stop = opposite === w ? size : across.s + t;
      start = opposite === w ? 0 : across.s;
    } else if (perpendicular === 1) {
      stop = across.s + t;
      start = across.s;
    } else {
      // A double line at right angles: meet its near line where it goes on
      // on this track's side, reach its far line where it turns.
      const goesOn = w === 1 ? p1 === 2 && p2 === 2 : (side < 0 ? p1 : p2) === 2;
      stop = goesOn ? across.a + t : across.b + t;
      start = goesOn ? across.b : across.a;
    }
    return toStart ? [0, stop] : [start, size];
  }

  // The rectangles [x, y, width, height] of a character in a cell W x H.
  function geometry(code, W, H) {
    const block = BLOCKS.get(code);
    if (block) {
      const x = (half) => Math.round((half * W) / 2);
      const y = (half) => Math.round((half * H) / 2);
      return [[x(block[0]), y(block[1]), x(block[2]) - x(block[0]), y(block[3]) - y(block[1])]];
    }
    const [L, R, U, D] = ARMS.get(code);
    const t = Math.max(1, Math.round(W / 8));
    const xs = trackPlaces(W, t);
    const ys = trackPlaces(H, t);
    const rects = [];
    // Horizontal arms: tracks at heights across ys, stretches along x.
    for (const [toStart, w, opposite] of [[true, L, R], [false, R, L]]) {
      if (w === 0) continue;
      for (const side of w === 1 ? [0] : [-1, 1]) {
        const y = side === 0 ? ys.s : side < 0 ? ys.a : ys.b;
        const [from, to] = stretch(toStart, w, opposite, U, D, side, xs, W, t);
        if (to > from) rects.push([from, y, to - from, t]);
      }
    }
    for (const [toStart, w, opposite] of [[true, U, D], [false, D, U]]) {
      if (w === 0) continue;
      for (const side of w === 1 ? [0] : [-1, 1]) {
        const x = side === 0 ? xs.s : side < 0 ? xs.a : xs.b;
        const [from, to] = stretch(toStart, w, opposite, L, R, side, ys, H, t);
        if (to > from) rects.push([x, from, t, to - from]);
      }
    }
    return rects;
  }

  // The canvas in device pixels, one cell W x H of them; geometry per
  // character, worked out once for each cell size.
  let cellW = 8;
  let cellH = 16;
  let shapes = new Map();
  const context = lines.getContext('2d', { alpha: true });
  // Per row: whether the canvas has anything on it there.
  const rowHasLines = new Uint8Array(ROWS);

  // Draws a row's line characters: over each one's cell its background (the
  // glyph under it is not painted) and its lines in its foreground colour.
  let linesTime = 0; // milliseconds spent drawing lines, for the benchmark
  function drawLines(row) {
    const began = performance.now();
    drawLinesOf(row);
    linesTime += performance.now() - began;
  }
  function drawLinesOf(row) {
    const start = row * COLUMNS;
    let any = false;
    for (let i = start; i < start + COLUMNS; i++) {
      if (drawnAsGeometry(shown[i])) {
        any = true;
        break;
      }
    }
    if (!any && !rowHasLines[row]) return;
    const top = row * cellH;
    context.clearRect(0, top, COLUMNS * cellW, cellH);
    rowHasLines[row] = any ? 1 : 0;
    if (!any) return;
    for (let column = 0; column < COLUMNS; column++) {
      const value = shown[start + column];
      if (!drawnAsGeometry(value)) continue;
      const code = value >>> 8;
      let rects = shapes.get(code);
      if (!rects) {
        rects = geometry(code, cellW, cellH);
        shapes.set(code, rects);
      }
      const left = column * cellW;
      context.fillStyle = PALETTE[(value >> 4) & 0x07];
      context.fillRect(left, top, cellW, cellH);
      context.fillStyle = PALETTE[value & 0x0f];
      for (const [x, y, w, h] of rects) context.fillRect(left + x, top + y, w, h);
    }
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

  // ---- The layout ---------------------------------------------------------

  // Whether the on-screen keys show: on a touch screen, unless the player
  // turned them off; elsewhere when the player turned them on.
  const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  let controlsChoice = null; // true or false once the player has chosen
  const controlsWanted = () => (controlsChoice === null ? touchScreen() : controlsChoice);

  const GAP = 10;
  const MIN_KEY = 48;
  const MAX_KEY = 76;
  const SIDE = 180; // the width of the column beside the screen

  // Places the screen (whole device pixels per cell, twice as high as wide,
  // at a whole device pixel), and beside or below it the on-screen keys and
  // the bar: whichever leaves the screen larger, below when both do as well.
  function fit() {
    if (failed) return;
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth || window.innerWidth;
    const height = document.documentElement.clientHeight || window.innerHeight;
    const touch = touchScreen();
    const keys = controlsWanted();
    page.classList.toggle('touch', touch);
    controls.hidden = !keys;
    showControls.setAttribute('aria-pressed', String(keys));
    const pad = touch ? 8 : 0;
    const barHeight = touch ? 56 : 40;
    const keysHeight = keys ? 2 * MIN_KEY + GAP : 0;
    const keysWidth = keys ? 3 * MIN_KEY + 2 * GAP : 0;
    const cellFor = (w, h) => Math.max(1, Math.min(Math.floor((w * ratio) / COLUMNS),
      Math.floor((h * ratio) / (ROWS * 2))));
    const below = cellFor(width - 2 * pad, height - 2 * pad - barHeight - (keys ? keysHeight + GAP : 0));
    const sideWidth = Math.max(SIDE, keysWidth);
    const besideFits = height - 2 * pad >= keysHeight + (keys ? GAP : 0) + 3 * barHeight;
    const beside = besideFits ? cellFor(width - 2 * pad - sideWidth - GAP, height - 2 * pad) : 0;
    const sideways = beside > below;
    const cell = sideways ? beside : below;
    const cw = cell / ratio;
    const screenWidth = COLUMNS * cw;
    const screenHeight = ROWS * 2 * cw;
    const snap = (x) => Math.round(x * ratio) / ratio;

    let left;
    let top;
    if (sideways) {
      left = snap(Math.max(pad, (width - screenWidth - GAP - sideWidth) / 2));
      top = snap(Math.max(pad, (height - screenHeight) / 2));
      const sideLeft = left + screenWidth + GAP;
      const room = width - pad - sideLeft;
      const key = keys ? Math.max(MIN_KEY, Math.min(MAX_KEY, Math.floor((room - 2 * GAP) / 3),
        Math.floor((height - 2 * pad - 3 * barHeight - 2 * GAP) / 2))) : 0;
      place(bar, sideLeft, top, room, null);
      if (keys) {
        const panel = 3 * key + 2 * GAP;
        place(controls, sideLeft + Math.max(0, (room - panel) / 2),
          Math.max(top + screenHeight - (2 * key + GAP), top + bar.offsetHeight + GAP), null, null, key);
      }
    } else {
      left = snap(Math.max(pad, (width - screenWidth) / 2));
      place(bar, left, 0, screenWidth, null);
      const barUsed = Math.max(barHeight, bar.offsetHeight);
      const used = screenHeight + barUsed + (keys ? keysHeight + GAP : 0);
      // With keys below, the screen goes to the top and the keys to the
      // bottom, within a thumb's reach; otherwise all are centred.
      top = snap(keys ? pad : Math.max(pad, (height - used) / 2));
      place(bar, left, top + screenHeight, screenWidth, barUsed);
      if (keys) {
        const roomDown = height - pad - (top + screenHeight + barUsed) - GAP;
        const key = Math.max(MIN_KEY, Math.min(MAX_KEY, Math.floor((roomDown - GAP) / 2),
          Math.floor((width - 2 * pad - 2 * GAP) / 3)));
        const panel = 3 * key + 2 * GAP;
        const panelHeight = 2 * key + GAP;
        place(controls, (width - panel) / 2, height - pad - panelHeight, null, null, key);
      }
    }
    screen.style.left = left + 'px';
    screen.style.top = top + 'px';
    setCell(cell, ratio);
    fitted = { width, height, ratio };
  }
  let fitted = null; // the window the page was last laid out for

  function place(element, left, top, width, height, key) {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
    element.style.width = width === null ? '' : width + 'px';
    element.style.height = height === null ? '' : height + 'px';
    if (key !== undefined) element.style.setProperty('--key', key + 'px');
  }

  // The cell size, `cell` device pixels wide: the font size whose line
  // (ascent and descent) is exactly a cell high, the spacing that puts the
  // characters a cell apart, and the line-drawing canvas at device pixels.
  let fittedCell = 0;
  let fittedRatio = 0;
  function setCell(cell, ratio) {
    if (cell === fittedCell && ratio === fittedRatio) return;
    fittedCell = cell;
    fittedRatio = ratio;
    const width = cell / ratio;
    const font = fontMetrics();
    const size = (2 * width) / font.height;
    screen.style.setProperty('--cw', width + 'px');
    screen.style.setProperty('--ch', 2 * width + 'px');
    screen.style.setProperty('--font-size', size + 'px');
    screen.style.setProperty('--letter-spacing', width - font.advance * size + 'px');
    cellW = cell;
    cellH = 2 * cell;
    shapes = new Map();
    lines.width = COLUMNS * cellW;
    lines.height = ROWS * cellH;
    rowHasLines.fill(0);
    for (let row = 0; row < ROWS; row++) drawLines(row);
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

  // A change of pixel density alone (a window moved to another display)
  // fires no resize: watch the resolution the page is at now. (The query is
  // kept, so that it lives as long as it is watched.)
  let density = null;
  function watchDensity() {
    if (density) density.removeEventListener('change', densityChanged);
    density = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    density.addEventListener('change', densityChanged);
  }
  function densityChanged() {
    fit();
    watchDensity();
  }

  // ---- Runs of the program -------------------------------------------------

  // One run of the program: a new instance of the module, so that every
  // variable starts at its initial value.
  let run = null;
  let runs = 0;
  let wakeups = 0;
  let wasmBinary = null;
  const hidden = () => document.visibilityState === 'hidden';

  function startRun() {
    const thisRun = {
      instance: null,
      state: 'starting',
      output: [],
      keyWaiter: null,
      timer: null,
      // A sleep put off while the page is hidden: how long it has yet to go.
      sleeping: null,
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
    let created;
    try {
      created = createKubomat({
        wasmBinary,
        print: say,
        printErr: say,
        onExit: (status) => finish(thisRun, status),
        onAbort: (what) => stopped(thisRun, what),
        kubomatPage: {
          present: (values, column, row, shape) => {
            if (run === thisRun) present(values, column, row, shape);
          },
          announce: (text) => {
            if (run === thisRun) announce(text);
          },
          whenKey: (wake) => {
            thisRun.keyWaiter = wake;
          },
          after: (milliseconds, wake) => sleep(thisRun, milliseconds, wake),
        },
      });
    } catch (error) {
      stopped(thisRun, error);
      return;
    }
    created.then((instance) => {
      thisRun.instance = instance;
      if (thisRun.state === 'starting') thisRun.state = 'running';
    }, (error) => stopped(thisRun, error));
  }

  // The program sleeps: woken after `milliseconds` of the page being shown.
  // While the page is hidden the program waits, as a program in a terminal
  // waits while it is suspended: no tick, no gravity, no key.
  function sleep(thisRun, milliseconds, wake) {
    thisRun.sleeping = { left: milliseconds, since: 0, wake };
    if (!hidden()) arm(thisRun);
  }
  function arm(thisRun) {
    const sleeping = thisRun.sleeping;
    sleeping.since = performance.now();
    thisRun.timer = setTimeout(() => {
      thisRun.timer = null;
      thisRun.sleeping = null;
      wakeups++;
      sleeping.wake();
    }, sleeping.left);
  }
  document.addEventListener('visibilitychange', () => {
    if (!run) return;
    if (hidden()) {
      stopRepeat();
      if (run.timer !== null) {
        clearTimeout(run.timer);
        run.timer = null;
        run.sleeping.left = Math.max(0, run.sleeping.left - (performance.now() - run.sleeping.since));
      }
    } else if (run.sleeping !== null && run.timer === null &&
      (run.state === 'running' || run.state === 'starting')) {
      arm(run);
    }
  });

  function endRun(thisRun) {
    thisRun.keyWaiter = null;
    thisRun.sleeping = null;
    if (thisRun.timer !== null) clearTimeout(thisRun.timer);
    thisRun.timer = null;
    stopRepeat();
  }

  // The program has ended: what it said, and how to start again.
  function finish(thisRun, status) {
    if (thisRun.state === 'ended' || thisRun.state === 'failed') return;
    thisRun.state = 'ended';
    endRun(thisRun);
    endedStatus.textContent = status === 0 ? 'Thanks for playing.' : 'It stopped on an error.';
    endedOutput.textContent = thisRun.output.join('\n');
    endedOutput.hidden = thisRun.output.length === 0;
    ended.hidden = false;
    screen.classList.add('ended');
    announce('KUBOMAT has ended. ' + endedStatus.textContent + ' Press a key or tap to play again.');
  }

  // The program could not start, or stopped on a fault of its own. A
  // browser that cannot compile or run the WebAssembly (its policy forbids
  // it, say) is told as such, once; a fault in a run ends that run.
  function stopped(thisRun, what) {
    if (thisRun.state === 'ended' || thisRun.state === 'failed') return;
    const text = String(what && what.message ? what.message : what);
    if (thisRun.instance === null) {
      endRun(thisRun);
      fail('it could not start the game\'s WebAssembly here (' + text + ').');
      return;
    }
    thisRun.output.push(text);
    finish(thisRun, 1);
  }

  function announce(text) {
    // A text like the last is read again only when the region changes.
    if (announcer.textContent === text) announcer.textContent = '';
    announcer.textContent = text;
  }

  // ---- Keys -----------------------------------------------------------------

  // A key for the program by its name; false when it is not the program's.
  function sendKey(name) {
    if (!run || run.state !== 'running' || hidden()) return false;
    const instance = run.instance;
    instance.stringToUTF8(name, instance._kubomat_web_key_buffer(), 64);
    if (instance._kubomat_web_key() === 0) return false;
    const wake = run.keyWaiter;
    if (wake !== null) {
      run.keyWaiter = null;
      wakeups++;
      wake();
    }
    return true;
  }

  // A key or tap after the program has ended starts anew.
  function again() {
    if (failed || !run || run.state !== 'ended') return false;
    startRun();
    return true;
  }

  // Keys with Ctrl, Alt or Meta stay the browser's, as do keys the console
  // does not know (Tab among them, which moves the focus). F5, F11 and F12
  // reach the program and the browser both.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'Dead', 'Unidentified', 'Process', 'Tab']);
  screen.addEventListener('keydown', (event) => {
    if (event.isComposing || failed) return;
    // AltGr (reported as Ctrl and Alt on some systems) types characters.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (!altGraph && (event.ctrlKey || event.metaKey || event.altKey)) return;
    if (run.state === 'ended') {
      if (event.repeat || BROWSER_KEYS.has(event.key) || MODIFIERS.has(event.key)) return;
      event.preventDefault();
      again();
      return;
    }
    if (sendKey(event.key) && !BROWSER_KEYS.has(event.key)) event.preventDefault();
  });

  // The on-screen keys: a press is one key; held, it repeats as a held key
  // does (after a pause, then steadily) until it is let go.
  const REPEAT_DELAY_MS = 400;
  const REPEAT_MS = 80;
  let held = null;
  function stopRepeat() {
    if (held === null) return;
    clearTimeout(held.timer);
    held.button.classList.remove('held');
    held = null;
  }
  controls.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button || event.button !== 0) return;
    // The focus stays where it is (on the screen, for the keyboard).
    event.preventDefault();
    event.stopPropagation();
    stopRepeat();
    if (again()) return;
    const key = button.dataset.key;
    sendKey(key);
    const repeat = () => {
      sendKey(key);
      held.timer = setTimeout(repeat, REPEAT_MS);
    };
    held = { button, pointer: event.pointerId, timer: setTimeout(repeat, REPEAT_DELAY_MS) };
    button.classList.add('held');
    try {
      button.setPointerCapture(event.pointerId);
    } catch {
      // a pointer that is gone already
    }
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    controls.addEventListener(type, (event) => {
      if (held !== null && held.pointer === event.pointerId) stopRepeat();
    });
  }
  // A key chosen with the keyboard or a screen reader (no pointer): one press.
  controls.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button || event.detail !== 0) return;
    if (!again()) sendKey(button.dataset.key);
  });
  controls.addEventListener('contextmenu', (event) => event.preventDefault());

  // A click or tap on the screen gives it the keyboard; after the end, a tap
  // anywhere but on the tools starts anew.
  page.addEventListener('pointerdown', (event) => {
    if (failed || event.target.closest('#bar')) return;
    event.preventDefault();
    screen.focus({ preventScroll: true });
    if (event.pointerType !== 'mouse' || event.target.closest('#screen')) again();
  });
  screen.addEventListener('focus', () => page.classList.add('focused'));
  screen.addEventListener('blur', () => page.classList.remove('focused'));

  // ---- Tools ----------------------------------------------------------------

  showControls.addEventListener('click', () => {
    controlsChoice = !controlsWanted();
    fit();
  });

  // Full screen, where the browser offers it: the whole page, the keys too.
  if (document.fullscreenEnabled && typeof page.requestFullscreen === 'function') {
    fullscreen.hidden = false;
    fullscreen.addEventListener('click', () => {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      } else {
        document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
      }
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    });
  }

  // ---- The read-only view, for tests and benchmarks -------------------------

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
    state: () => (failed ? 'failed' : run.state),
    ended: () => (ended.hidden ? null : ended.innerText),
    focused: () => document.activeElement === screen,
    announced: () => announcer.textContent,
    linesTime: () => linesTime,
    fitted: () => fitted,
    runs: () => runs,
    wakeups: () => wakeups,
  });

  // ---- Start ----------------------------------------------------------------

  const reason = missing();
  if (reason !== null) {
    fail(reason);
    return;
  }
  screen.hidden = false;
  bar.hidden = false;
  window.addEventListener('resize', fit);
  watchDensity();
  fit();
  try {
    // The program's WebAssembly, decoded once; each run instantiates it anew.
    const text = atob(document.getElementById('kubomat-wasm').textContent.trim());
    wasmBinary = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) wasmBinary[i] = text.charCodeAt(i);
  } catch (error) {
    fail('it could not read the game\'s WebAssembly (' + error.message + ').');
    return;
  }
  startRun();
  screen.focus({ preventScroll: true });
})();
