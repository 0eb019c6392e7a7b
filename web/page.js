// The page around the program: the grid it paints, the keys it reads, the
// directory it keeps its programs in. The program reaches all of it through
// Module.page (src/console/web_terminal.cpp, web/main.cpp).
'use strict';

const COLS = 80;
const ROWS = 25;
const USER_DIR = '/tmsim';

// A key sent to the program as 0 + scan code; below it, a Unicode character.
const PAGE_EXTENDED = 0x1000000;

// The keys the terminal program gets as 0 + scan code (src/console/keys.h).
const SCAN_CODES = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77,
  PageUp: 73, PageDown: 81, Home: 71, End: 79, Insert: 82, Delete: 83,
  F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  F11: 133, F12: 134,
};
const CONTROL_CODES = { Backspace: 8, Tab: 9, Enter: 13, Escape: 27 };
const SCAN_SHIFT_TAB = 15;
// Alt + a key gives the scan code of its place on the keyboard; event.code
// names the place, whatever the layout prints on it.
const ALT_ROWS = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44], ['1234567890', 120]];

function altScanCode(code) {
  const m = /^(?:Key|Digit)(.)$/.exec(code);
  if (!m) return null;
  for (const [row, first] of ALT_ROWS) {
    const i = row.indexOf(m[1]);
    if (i >= 0) return first + i;
  }
  return null;
}

// The key code a keydown means to the program, or null for keys it leaves to
// the browser (Ctrl and Meta shortcuts, lone modifiers, dead keys).
function pageKeyFor(e) {
  if (e.isComposing) return null;
  if (e.key === 'Tab' && e.shiftKey) return PAGE_EXTENDED + SCAN_SHIFT_TAB;
  if (e.metaKey || (e.ctrlKey && !e.altKey)) return null;
  // Ctrl + Alt is how some systems report AltGr: its character counts.
  if (e.altKey && !e.ctrlKey) {
    const scan = altScanCode(e.code);
    return scan === null ? null : PAGE_EXTENDED + scan;
  }
  if (e.key in SCAN_CODES) return PAGE_EXTENDED + SCAN_CODES[e.key];
  if (e.key in CONTROL_CODES) return CONTROL_CODES[e.key];
  if ([...e.key].length === 1) return e.key.codePointAt(0);
  return null;
}

function status(text) {
  document.getElementById('status').textContent = text;
}

class Grid {
  constructor(element) {
    this.rows = [];
    for (let r = 0; r < ROWS; r++) {
      const row = document.createElement('div');
      row.textContent = ' '.repeat(COLS);
      row.className = 'f7 b0';
      element.appendChild(row);
      this.rows.push(row);
    }
    this.last = new Uint32Array(COLS * ROWS).fill(0xffffffff);
    this.cursor = { col: 0, row: 0 };
  }

  // Cells are code point << 8 | background << 4 | foreground; col and row from 1.
  paint(cells, col, row) {
    for (let r = 0; r < ROWS; r++) {
      const cursorHere = r + 1 === row || r + 1 === this.cursor.row;
      if (!cursorHere && !this.rowChanged(cells, r)) continue;
      this.paintRow(cells, r, r + 1 === row ? col - 1 : -1);
    }
    this.last.set(cells);
    this.cursor = { col, row };
  }

  rowChanged(cells, r) {
    for (let i = r * COLS; i < (r + 1) * COLS; i++) {
      if (cells[i] !== this.last[i]) return true;
    }
    return false;
  }

  // One span per run of cells in the same colours; the cursor's cell has its own.
  paintRow(cells, r, cursorCol) {
    const spans = [];
    let c = 0;
    while (c < COLS) {
      const attr = cells[r * COLS + c] & 0xff;
      let end = c + 1;
      if (c !== cursorCol) {
        while (end < COLS && end !== cursorCol && (cells[r * COLS + end] & 0xff) === attr) end++;
      }
      let text = '';
      for (let i = c; i < end; i++) text += String.fromCodePoint(cells[r * COLS + i] >>> 8);
      const span = document.createElement('span');
      span.className = `f${attr & 15} b${attr >> 4}` + (c === cursorCol ? ' cursor' : '');
      span.textContent = text;
      spans.push(span);
      c = end;
    }
    this.rows[r].replaceChildren(...spans);
    this.rows[r].className = '';
  }
}

class Page {
  constructor() {
    this.grid = new Grid(document.getElementById('screen'));
    this.keys = [];
    this.wakeUp = null;
    this.running = true;
    this.syncing = Promise.resolve();
    this.firstPaint = null;
    // A message to ourselves comes back as soon as the browser has done its
    // pending work, without the clamping that nested timeouts get.
    this.channel = new MessageChannel();
    this.resume = null;
    this.channel.port1.onmessage = () => {
      const resume = this.resume;
      this.resume = null;
      if (resume) resume();
    };
    window.addEventListener('keydown', (e) => this.onKey(e));
  }

  onKey(e) {
    if (!this.running) return;
    const key = pageKeyFor(e);
    if (key === null) return;
    e.preventDefault();
    this.keys.push(key);
    if (this.wakeUp) {
      const wake = this.wakeUp;
      this.wakeUp = null;
      wake();
    }
  }

  // --- called by the program ---
  paint(cells, col, row) {
    this.grid.paint(cells, col, row);
    if (this.firstPaint === null) this.firstPaint = performance.now();
  }
  takeKey() {
    return this.keys.length > 0 ? this.keys.shift() : -1;
  }
  keyReady() {
    if (this.keys.length > 0) return Promise.resolve();
    return new Promise((resolve) => { this.wakeUp = resolve; });
  }
  yieldToBrowser() {
    return new Promise((resolve) => {
      this.resume = resolve;
      this.channel.port2.postMessage(0);
    });
  }
  ended() {
    this.running = false;
    this.keys = [];
    const box = document.getElementById('ended');
    const button = document.getElementById('restart');
    box.hidden = false;
    button.focus();
    return new Promise((resolve) => {
      button.onclick = () => {
        box.hidden = true;
        this.running = true;
        document.getElementById('screen').focus();
        resolve();
      };
    });
  }
  // Writes the directory back to IndexedDB, one sync after the other.
  persist() {
    this.syncing = this.syncing.then(() => new Promise((resolve) => {
      Module.FS.syncfs(false, (err) => {
        if (err) status('Speichern im Browser fehlgeschlagen.');
        this.listFiles();
        resolve();
      });
    }));
  }

  // --- the files beside the screen ---
  listFiles() {
    const select = document.getElementById('files');
    const chosen = select.value;
    const names = Module.FS.readdir(USER_DIR)
      .filter((n) => n.endsWith('.tur') && Module.FS.isFile(Module.FS.stat(`${USER_DIR}/${n}`).mode))
      .sort();
    select.replaceChildren(...names.map((n) => new Option(n, n, false, n === chosen)));
  }
  async upload(files) {
    for (const file of files) {
      const name = file.name.replace(/[/\\]/g, '_').replace(/^\.+/, '');
      const full = name.toLowerCase().endsWith('.tur') ? name : `${name}.tur`;
      Module.FS.writeFile(`${USER_DIR}/${full}`, new Uint8Array(await file.arrayBuffer()));
      status(`Hochgeladen: ${full}. Mit L als „${full.slice(0, -4)}“ laden.`);
    }
    this.persist();
  }
  download() {
    const name = document.getElementById('files').value;
    if (!name) return;
    const bytes = Module.FS.readFile(`${USER_DIR}/${name}`);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
}

const page = new Page();

// Before main: the user's directory from IndexedDB, so L finds what was saved.
function mountUserDirectory() {
  const FS = Module.FS;
  FS.mkdir(USER_DIR);
  FS.mount(FS.filesystems.IDBFS, {}, USER_DIR);
  Module.addRunDependency('tmsim-files');
  FS.syncfs(true, (err) => {
    if (err) status('Gespeicherte Programme nicht lesbar.');
    page.listFiles();
    Module.removeRunDependency('tmsim-files');
  });
}

var Module = {
  page,
  preRun: [mountUserDirectory],
  onAbort: () => status('Interner Fehler: das Programm ist stehen geblieben.'),
};

function plainButton(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', () => {
    action();
    button.blur();  // keys belong to the screen again
  });
}
plainButton('upload', () => document.getElementById('upload-file').click());
plainButton('download', () => page.download());
document.getElementById('upload-file').addEventListener('change', (e) => {
  page.upload([...e.target.files]).catch(() => status('Hochladen fehlgeschlagen.'));
  e.target.value = '';
});
document.getElementById('screen').focus();
