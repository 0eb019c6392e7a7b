// The page around the program: the grid it paints, the keys it reads, the
// directory it keeps its programs in. The program reaches all of it through
// Module.page (src/console/web_terminal.cpp, web/main.cpp).
'use strict';

const COLS = 80;
const ROWS = 25;
const USER_DIR = '/tmsim';
const EXAMPLES_DIR = '/examples';
// A machine the page loads for the user (the last session) goes here; the
// program takes a load from here as unsaved work (web/main.cpp).
const PAGE_DIR = `${USER_DIR}/.sitzung`;
// A .tur the writer makes is at most about 25 KB.
const UPLOAD_LIMIT = 1024 * 1024;
// A store operation that takes longer says so.
const SLOW_MS = 5000;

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

// Ctrl + full stop leaves the screen for the controls. The PC gives no code for
// it and the program's key table maps none, so no key the program reads is taken;
// the browser binds nothing to it either, and Tab and Esc are the program's.
function isFocusOutKey(e) {
  return e.ctrlKey && !e.altKey && !e.metaKey && (e.code === 'Period' || e.key === '.');
}

function status(text) {
  document.getElementById('status').textContent = text;
}

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function committed(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('abgebrochen'));
  });
}

// The saved programs in IndexedDB, one record per name, so that a tab writes
// and deletes only what it means to; other tabs hear of each change on a
// BroadcastChannel. Operations on one name keep their order; on different
// names they never wait for each other.
class FileStore {
  static NAME = 'tmsim-programme';
  // Where the page kept its directory before: Emscripten's IDBFS of /tmsim.
  static OLD_NAME = USER_DIR;

  constructor() {
    this.db = null;  // until open(); operations fail and say so without it
    this.pending = new Map();
    this.channel = null;
  }

  async open() {
    const req = indexedDB.open(FileStore.NAME, 1);
    req.onupgradeneeded = () => {
      req.result.createObjectStore('files');
      req.result.createObjectStore('meta');
    };
    this.db = await request(req);
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(FileStore.NAME) : null;
    await this.migrate();
  }

  async all() {
    const tx = this.db.transaction('files');
    const store = tx.objectStore('files');
    const [names, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    return new Map(names.map((n, i) => [n, values[i]]));
  }
  async get(name) {
    return request(this.db.transaction('files').objectStore('files').get(name));
  }
  async write(storeName, key, value) {
    const tx = this.db.transaction(storeName, 'readwrite');
    if (value === undefined) tx.objectStore(storeName).delete(key);
    else tx.objectStore(storeName).put(value, key);
    await committed(tx);
  }
  meta(key) {
    return request(this.db.transaction('meta').objectStore('meta').get(key));
  }

  // Runs op after the operations on the same name before it; says so in the
  // status line when it fails or is not done after SLOW_MS.
  queue(name, what, op) {
    const before = this.pending.get(name) ?? Promise.resolve();
    const run = before.catch(() => {}).then(op);
    this.pending.set(name, run);
    const slow = setTimeout(() => status(`${what} „${name}“ dauert länger als ${SLOW_MS / 1000} s …`), SLOW_MS);
    run.catch(() => status(`${what} „${name}“ im Browser fehlgeschlagen.`)).finally(() => {
      clearTimeout(slow);
      if (this.pending.get(name) === run) this.pending.delete(name);
    });
    return run;
  }
  busy(name) {
    return this.pending.has(name);
  }

  put(name, bytes) {
    return this.queue(name, 'Speichern von', async () => {
      await this.write('files', name, bytes);
      this.channel?.postMessage({ name });
    });
  }
  remove(name) {
    return this.queue(name, 'Löschen von', async () => {
      await this.write('files', name, undefined);
      this.channel?.postMessage({ name });
    });
  }

  // Once per browser: the programs of the old directory store become records,
  // under names L can type (an upload there kept X.TUR, which L never found),
  // and the old store goes.
  async migrate() {
    if (await this.meta('migrated')) return;
    const known = indexedDB.databases ? (await indexedDB.databases()).map((d) => d.name) : [FileStore.OLD_NAME];
    if (known.includes(FileStore.OLD_NAME)) {
      const old = await request(indexedDB.open(FileStore.OLD_NAME));
      try {
        if (old.objectStoreNames.contains('FILE_DATA')) {
          const store = old.transaction('FILE_DATA').objectStore('FILE_DATA');
          const [paths, entries] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
          const have = await this.all();
          const tx = this.db.transaction('files', 'readwrite');
          const found = [];
          paths.forEach((path, i) => {
            const m = new RegExp(`^${USER_DIR}/([^/]+\\.tur)$`, 'i').exec(path);
            if (m && entries[i].contents) found.push({ file: m[1], name: `${programName(m[1])}.tur`, bytes: entries[i].contents });
          });
          // A name L could always load keeps it; the others yield.
          found.sort((a, b) => (a.file !== a.name) - (b.file !== b.name));
          for (const { name: wanted, bytes } of found) {
            let name = wanted;
            for (let n = 2; have.has(name); n++) name = `${wanted.slice(0, -4)}_${n}.tur`;
            have.set(name, true);
            tx.objectStore('files').put(new Uint8Array(bytes), name);
          }
          await committed(tx);
        }
      } finally {
        old.close();
      }
    }
    await this.write('meta', 'migrated', true);
    // Not awaited: an old page still open elsewhere holds it until it closes.
    if (known.includes(FileStore.OLD_NAME)) indexedDB.deleteDatabase(FileStore.OLD_NAME);
  }
}

class Grid {
  constructor(element) {
    this.rows = [];
    for (let r = 0; r < ROWS; r++) {
      const row = document.createElement('div');
      row.textContent = ' '.repeat(COLS);
      row.className = 'f7 b0';
      // The image's name and the live region speak for the rows.
      row.setAttribute('aria-hidden', 'true');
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

// The name a file gets in the directory: what the prompt for a name can type
// (Module._tmsim_web_typeable), no folders, and .tur in small letters, so
// that L finds it under the name shown.
function programName(fileName) {
  const typeable = (ch) => ch !== '/' && ch !== '\\' && Module._tmsim_web_typeable(ch.codePointAt(0));
  let base = [...fileName.replace(/\.tur$/i, '')].map((ch) => (typeable(ch) ? ch : '_')).join('');
  base = base.trim().replace(/^\.+/, '').slice(0, 200);
  return base === '' ? 'programm' : base;
}

function saveToDisk(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

class Page {
  constructor() {
    this.grid = new Grid(document.getElementById('screen'));
    this.announcer = new Announcer();
    this.keys = [];
    this.wakeUp = null;
    this.running = true;
    this.firstPaint = null;
    this.files = new FileStore();
    // Whether the machine differs from the file last saved or loaded, as the
    // program said at its last wait for a key.
    this.changed = false;
    this.session = null;  // the session kept from before, until the user answers
    this.sessionWrite = Promise.resolve();
    this.lastSession = null;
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
    window.addEventListener('beforeunload', (e) => {
      if (!this.isChanged()) return;
      e.preventDefault();
      e.returnValue = '';
    });
  }

  onKey(e) {
    if (isFocusOutKey(e)) {
      e.preventDefault();
      document.getElementById('toolbar').querySelector('button').focus();
      return;
    }
    if (!this.running || !this.ownsKeys(e)) return;
    const key = pageKeyFor(e);
    if (key === null) return;
    e.preventDefault();
    this.send(key);
  }
  ownsKeys(e) {
    // The device keyboard's input: its characters come as input events, its
    // other keys (Enter, Backspace, arrows) here.
    if (e.target.id === 'device-keys') return e.type !== 'keydown' || [...e.key].length !== 1 || e.altKey;
    return e.target === document.body || e.target === document.documentElement || e.target.id === 'screen';
  }
  send(...keys) {
    this.keys.push(...keys);
    if (this.wakeUp) {
      const wake = this.wakeUp;
      this.wakeUp = null;
      wake();
    }
  }
  // Keys for a command as if typed: a string's characters, numbers as codes.
  type(...parts) {
    for (const p of parts) {
      if (typeof p === 'number') this.send(p);
      else this.send(...[...p].map((ch) => ch.codePointAt(0)));
    }
  }

  // --- called by the program ---
  paint(cells, col, row) {
    this.grid.paint(cells, col, row);
    if (this.firstPaint === null) {
      this.firstPaint = performance.now();
      document.getElementById('loading').remove();
    }
  }
  takeKey() {
    return this.keys.length > 0 ? this.keys.shift() : -1;
  }
  keyReady() {
    this.noteMachine();
    this.announcer.note(this.grid.last);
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
    this.noteMachine();
    this.announcer.say('Das Programm wurde beendet.');
    this.running = false;
    this.keys = [];
    const box = document.getElementById('ended');
    const button = document.getElementById('restart');
    box.hidden = false;
    button.focus();
    return new Promise((resolve) => {
      button.onclick = () => {
        if (this.isChanged() && !confirm('Die Änderungen am Programm sind nicht gespeichert. Trotzdem neu starten?')) return;
        box.hidden = true;
        this.running = true;
        if (this.changed) this.session = { ...this.lastSession, key: TAB.key };
        this.changed = false;
        document.getElementById('screen').focus();
        this.offerSession();
        resolve();
      };
    });
  }
  // A save has written the file: its record follows, and it is the one selected.
  written(path) {
    const name = path.slice(USER_DIR.length + 1);
    if (!path.startsWith(`${USER_DIR}/`) || name.includes('/')) return;
    this.files.put(name, Module.FS.readFile(path));
    this.listFiles(name);
  }

  // Asked of the program between its steps: the browser runs only while the
  // program waits or yields.
  isChanged() {
    if (this.firstPaint === null) return false;  // nothing there to lose yet
    this.changed = Module._tmsim_web_changed() !== 0;
    return this.changed;
  }
  // The machine as the program has it now: whether it is saved, and kept as
  // the session to offer back after a reload.
  noteMachine() {
    this.isChanged();
    if (this.session !== null) {
      if (!this.changed) return;  // the kept session stands until the user begins anew
      this.dismissSession();
    }
    const at = Module._tmsim_web_text();
    const text = Module.HEAPU8.slice(at, at + Module._tmsim_web_text_size());
    const last = this.lastSession;
    if (last && last.changed === this.changed && indexedDB.cmp(last.text, text) === 0) return;
    this.lastSession = { text, changed: this.changed, at: Date.now() };
    // A saved machine needs no record: nothing of it would be lost.
    this.keepSession(TAB.key, this.changed ? this.lastSession : undefined);
  }
  keepSession(key, record) {
    this.sessionWrite = this.sessionWrite.then(() => this.files.write('meta', key, record)).catch(() => {});
  }

  // This tab's own session after a reload; in a new tab, the latest that a
  // closed tab left behind (a tab still open holds its lock and keeps its own).
  async loadSession() {
    const own = await this.files.meta(TAB.key).catch(() => null);
    if (own && own.changed) {
      this.session = { ...own, key: TAB.key };
      return;
    }
    const held = await TAB.held();
    if (held === null) return;
    const live = new Set(held.map((l) => l.name));
    const tx = this.files.db.transaction('meta');
    const store = tx.objectStore('meta');
    const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    // Older ones go with the answer, as one record per browser did before.
    const left = keys.map((key, i) => ({ ...values[i], key }))
      .filter((kept) => /^session(:|$)/.test(kept.key) && !live.has(`tmsim-${kept.key}`))
      .sort((a, b) => (b.at ?? 0) - (a.at ?? 0));
    if (left.length > 0 && left[0].changed) this.session = { ...left[0], older: left.slice(1).map((k) => k.key) };
  }
  offerSession() {
    if (this.session !== null) document.getElementById('restore').hidden = false;
  }
  closeOffer() {
    document.getElementById('restore').hidden = true;
  }
  // Answered either way, a session is this tab's now, and its record goes.
  dismissSession() {
    for (const key of [this.session?.key, ...(this.session?.older ?? [])]) {
      if (key) this.keepSession(key, undefined);
    }
    this.session = null;
    this.closeOffer();
  }
  // Whether the program waits in the editor's command loop, where L can be
  // typed for the user: its help panel, no question on the prompt line, the
  // cursor parked at the top left.
  atRest() {
    const { text } = Announcer.read(this.grid.last);
    const { col, row } = this.grid.cursor;
    return this.running && this.keys.length === 0 && col === 1 && row === 1 &&
      text[0].slice(56).startsWith('<ESC>  : ENDE') && !/Wirklich|Dateiname|Wieviel/.test(text[9].slice(56));
  }
  // The kept machine comes back through L, as the user would load it.
  restoreSession() {
    if (!this.atRest()) {
      status('Erst zurück in den Editor (die Tabelle ohne Frage), dann wiederherstellen.');
      return;
    }
    const { text } = this.session;
    this.dismissSession();
    Module.FS.writeFile(`${PAGE_DIR}/letzte.tur`, text);
    this.type('l', 'j', `${PAGE_DIR.slice(USER_DIR.length + 1)}/letzte`, 13);
    document.getElementById('screen').focus();
  }

  // --- the files beside the screen ---
  listFiles(select) {
    const list = document.getElementById('files');
    const chosen = select ?? list.value;
    const names = Module.FS.readdir(USER_DIR)
      .filter((n) => n.endsWith('.tur') && Module.FS.isFile(Module.FS.stat(`${USER_DIR}/${n}`).mode))
      .sort();
    list.replaceChildren(...names.map((n) => new Option(n, n, n === chosen, n === chosen)));
  }
  listExamples() {
    const names = Module.FS.readdir(EXAMPLES_DIR).filter((n) => n.endsWith('.tur')).sort();
    document.getElementById('examples').replaceChildren(
      ...names.map((n) => new Option(`examples/${n.slice(0, -4)}`, n)));
  }
  exists(name) {
    return Module.FS.analyzePath(`${USER_DIR}/${name}`).exists;
  }
  // Puts bytes into the directory under name, asking before it replaces a file.
  store(name, bytes) {
    if (this.exists(name) && !confirm(`„${name}“ gibt es schon. Ersetzen?`)) return false;
    Module.FS.writeFile(`${USER_DIR}/${name}`, bytes);
    this.files.put(name, bytes);
    this.listFiles(name);
    return true;
  }
  async upload(files) {
    for (const file of files) {
      if (file.size > UPLOAD_LIMIT) {
        status(`„${file.name}“ ist zu groß (${Math.ceil(file.size / 1024)} KB; höchstens 1024 KB): nicht hochgeladen.`);
        continue;
      }
      const base = programName(file.name);
      if (this.store(`${base}.tur`, new Uint8Array(await file.arrayBuffer()))) {
        status(`Hochgeladen: ${base}.tur. Mit L als „${base}“ laden.`);
      }
    }
  }
  download() {
    const name = document.getElementById('files').value;
    if (name) saveToDisk(name, Module.FS.readFile(`${USER_DIR}/${name}`));
  }
  downloadExample() {
    const name = document.getElementById('examples').value;
    if (name) saveToDisk(name, Module.FS.readFile(`${EXAMPLES_DIR}/${name}`));
  }
  remove() {
    const name = document.getElementById('files').value;
    if (!name || !confirm(`„${name}“ löschen?`)) return;
    Module.FS.unlink(`${USER_DIR}/${name}`);
    this.files.remove(name);
    this.listFiles();
    status(`Gelöscht: ${name}.`);
  }
  rename() {
    const name = document.getElementById('files').value;
    if (!name) return;
    const typed = prompt(`Neuer Name für „${name}“ (ohne .tur):`, name.slice(0, -4));
    if (typed === null) return;
    const target = `${programName(typed)}.tur`;
    if (target === name) return;
    const bytes = Module.FS.readFile(`${USER_DIR}/${name}`);
    if (!this.store(target, bytes)) return;
    Module.FS.unlink(`${USER_DIR}/${name}`);
    this.files.remove(name);
    this.listFiles(target);
    status(`Umbenannt: ${name} in ${target}. Mit L als „${target.slice(0, -4)}“ laden.`);
  }

  // Another tab changed a record: the directory follows, in the order of the
  // operations on that name here.
  refresh(name) {
    this.files.queue(name, 'Lesen von', async () => {
      const bytes = await this.files.get(name);
      const path = `${USER_DIR}/${name}`;
      if (bytes) Module.FS.writeFile(path, bytes);
      else if (Module.FS.analyzePath(path).exists) Module.FS.unlink(path);
      this.listFiles();
    });
  }
  // All records into the directory (a name being written here keeps its
  // file). Deletes come by the channel; a file here without a record stays.
  async readAll() {
    const records = await this.files.all();
    for (const [name, bytes] of records) {
      if (!this.files.busy(name)) Module.FS.writeFile(`${USER_DIR}/${name}`, bytes);
    }
    this.listFiles();
  }
}

// What a sighted user sees change, said in the live region: the table
// cursor's place and entry, the prompt line, a step's trace line, an outcome,
// the end. Taken from the screen when the program waits for a key.
class Announcer {
  static MOVES = { R: 'nach rechts', L: 'nach links', N: 'bleibt stehen' };
  constructor() {
    this.region = document.getElementById('announce');
    this.last = {};
  }
  say(text) {
    // The same text again would not be read: a space makes it new.
    this.region.textContent = this.region.textContent === text ? `${text} ` : text;
  }
  // Rows of text and rows of inverse flags, from the cells the program painted.
  static read(cells) {
    const text = [];
    const inverse = [];
    for (let r = 0; r < ROWS; r++) {
      let t = '';
      const inv = [];
      for (let c = 0; c < COLS; c++) {
        const cell = cells[r * COLS + c];
        t += String.fromCodePoint(cell >>> 8);
        inv.push((cell & 0xff) === 0x70);
      }
      text.push(t);
      inverse.push(inv);
    }
    return { text, inverse };
  }
  // The highlighted entry of the table window, in words.
  static cursor({ text, inverse }) {
    for (let r = 0; r < 19; r++) {
      const c = inverse[r].indexOf(true);
      if (c < 0 || c > 55) continue;
      const header = text[0].slice(c, c + 10).trim().replace(/^"(.*)"$/, '$1') || '(leer)';
      if (r === 0) return `Alphabet: ${header}`;
      const block = Math.floor((r - 1) / 4);
      const state = text[3 + block * 4].slice(0, 11).match(/Zustand:\s*(\d+)/);
      if (!state) return null;
      const [write, next, move] = [2, 3, 4].map((i) => text[block * 4 + i].slice(c, c + 10).replace(/^\s*\w+:\s*/, '').trim());
      const entry = next === '' ? 'kein Eintrag'
        : `Schreibe ${write || '(leer)'}, Folgezustand ${next}, ${Announcer.MOVES[move] ?? move}`;
      return `Zustand ${state[1]}, Zeichen ${header}: ${entry}`;
    }
    return null;
  }
  // The tape editor's cell under the caret: its number from the ruler above
  // the strip (a number is written downwards over its cell).
  static tapeCursor({ text }) {
    const caret = text[24].indexOf('^');
    if (caret < 0) return null;
    for (let c = 0; c < COLS; c++) {
      const digits = [19, 20, 21, 22].map((r) => text[r][c]).filter((ch) => ch >= '0' && ch <= '9').join('');
      if (digits !== '') return `Band, Zelle ${Number(digits) - c + caret}: ${text[23][caret]}`;
    }
    return null;
  }
  note(cells) {
    const screen = Announcer.read(cells);
    const now = {};
    if (screen.text[0].startsWith('<S>: Einzelschritt')) {
      now.trace = screen.text[2].trim();
      now.outcome = `${screen.text[4].trim()} ${screen.text[5].trim()}`.trim();
      now.back = screen.text[6].trim();
    } else if (screen.text[0].slice(56).startsWith('<CRSR>')) {
      now.cursor = Announcer.tapeCursor(screen);
    } else {
      now.cursor = Announcer.cursor(screen);
      now.prompt = screen.text[9].slice(56).trim();
    }
    const parts = [];
    for (const key of ['outcome', 'back', 'trace', 'prompt', 'cursor']) {
      if (now[key] && now[key] !== this.last[key]) parts.push(now[key]);
    }
    this.last = now;
    if (parts.length > 0) this.say(parts.join('. '));
  }
}

const page = new Page();

// --- copy and paste ---

function screenText() {
  return Announcer.read(page.grid.last).text.map((line) => line.trimEnd()).join('\n') + '\n';
}

// To the clipboard where the page may write it (https or localhost); else
// shown selected in a box to copy by hand.
async function copyOut(text, what) {
  try {
    if (!window.isSecureContext || !navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
    status(`${what} kopiert.`);
  } catch {
    const box = document.getElementById('copybox');
    const area = document.getElementById('copytext');
    area.value = text;
    box.hidden = false;
    area.focus();
    area.select();
    status(`${what}: im Feld markiert, mit Strg+C kopieren.`);
  }
}

// Pasted text goes to the program only at a prompt that takes typed text, and
// only the characters it would take from the keyboard.
const TEXT_PROMPTS = ['Dateiname: ', 'Wieviel Zust\u00e4nde: '];
function pasteIntoPrompt(text) {
  const prompt = Announcer.read(page.grid.last).text[9].slice(56);
  if (page.grid.cursor.row !== 10 || !TEXT_PROMPTS.some((p) => prompt.startsWith(p))) return false;
  const chars = [...text].filter((ch) => Module._tmsim_web_typeable(ch.codePointAt(0)));
  page.type(chars.slice(0, 255).join(''));
  return true;
}

// --- phones and tablets: a key bar and the device keyboard ---

const KEY_BAR = [
  ['Esc', 27], ['Tab', 9], ['Enter', 13], ['\u2190', PAGE_EXTENDED + 75], ['\u2191', PAGE_EXTENDED + 72],
  ['\u2193', PAGE_EXTENDED + 80], ['\u2192', PAGE_EXTENDED + 77], ['Bild\u2191', PAGE_EXTENDED + 73],
  ['Bild\u2193', PAGE_EXTENDED + 81], ['Entf', PAGE_EXTENDED + 83], ['Leer', 32],
  ...'RSLNZJ'.split('').map((ch) => [ch, ch.toLowerCase().codePointAt(0)]),
];
const KEY_NAMES = { Esc: 'Esc', Tab: 'Tab', Enter: 'Enter', Entf: 'Entf', Leer: 'Leertaste' };
function buildKeyBar() {
  const bar = document.getElementById('keybar');
  for (const [label, code] of KEY_BAR) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.key = String(code);
    button.setAttribute('aria-label', KEY_NAMES[label] ?? label);
    // The device keyboard stays open: the button never takes the focus.
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => { if (page.running) page.send(code); });
    bar.appendChild(button);
  }
}

// A tap on the screen focuses an input off screen, which opens the device
// keyboard; what it types becomes keys.
function deviceKeyboard() {
  const input = document.getElementById('device-keys');
  // One blank stays in the field, so that a phone's Backspace has something
  // to delete and reports it.
  const reset = () => { input.value = ' '; input.setSelectionRange(1, 1); };
  document.getElementById('screen').addEventListener('click', () => {
    if (!document.body.classList.contains('touch')) return;
    input.focus({ preventScroll: true });
    reset();
  });
  input.addEventListener('input', (e) => {
    if (page.running) {
      if (e.inputType === 'deleteContentBackward') page.send(8);
      else if (e.inputType === 'insertLineBreak') page.send(13);
      else if (e.data) page.type(e.data);
    }
    reset();
  });
}

// --- a link to share: the machine in the URL fragment ---

// "#tur1:" and the writer's output, deflated and in base64url. The fragment
// never goes to a server.
const SHARE_PREFIX = '#tur1:';
const SHARE_LIMIT = 64 * 1024;

async function pipe(bytes, stream, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new Error('zu groß');
    }
    chunks.push(value);
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}
function toBase64url(bytes) {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('kein base64url');
  const raw = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(raw, (c) => c.charCodeAt(0));
}
async function shareLink() {
  page.isChanged();
  const at = Module._tmsim_web_text();
  const text = Module.HEAPU8.slice(at, at + Module._tmsim_web_text_size());
  const packed = await pipe(text, new CompressionStream('deflate-raw'), Infinity);
  const url = `${location.href.split('#')[0]}${SHARE_PREFIX}${toBase64url(packed)}`;
  history.replaceState(null, '', url);
  await copyOut(url, 'Link');
}
async function openSharedLink() {
  if (!location.hash.startsWith(SHARE_PREFIX)) return;
  let bytes;
  try {
    const packed = fromBase64url(location.hash.slice(SHARE_PREFIX.length));
    bytes = await pipe(packed, new DecompressionStream('deflate-raw'), SHARE_LIMIT);
  } catch {
    status('Der Link ist beschädigt: er enthält kein lesbares Programm (höchstens 64 KB).');
    return;
  }
  const bar = document.getElementById('offer');
  const name = document.getElementById('offer-name');
  name.value = 'geteilt';
  bar.hidden = false;
  document.getElementById('offer-yes').onclick = () => {
    const base = programName(name.value);
    if (!page.atRest()) {
      status('Erst zurück in den Editor (die Tabelle ohne Frage), dann laden.');
      return;
    }
    if (!page.store(`${base}.tur`, bytes)) return;
    bar.hidden = true;
    history.replaceState(null, '', location.href.split('#')[0]);
    page.type('l', 'j', base, 13);
    status(`Aus dem Link gespeichert: ${base}.tur.`);
    document.getElementById('screen').focus();
  };
  name.onkeydown = (e) => { if (e.key === 'Enter') document.getElementById('offer-yes').click(); };
  document.getElementById('offer-no').onclick = () => {
    bar.hidden = true;
    document.getElementById('screen').focus();
  };
}

// The font size at which the grid fills the room the window leaves it, without
// cutting a column or a row; A+ and A- step from there (then the page scrolls).
class Scale {
  static PAD = 8;  // the screen's padding, both sides
  constructor() {
    this.step = 0;
    this.screen = document.getElementById('screen');
    this.measure();
    window.addEventListener('resize', () => this.fit());
    document.fonts?.load('16px "tmsim mono"').then(() => { this.measure(); this.fit(); });
  }
  // The grid's size per pixel of font size, taken once at a large size so that
  // rounding does not make the fit wander.
  measure() {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;line-height:normal;font-size:100px;font-family:"tmsim mono",monospace';
    probe.textContent = `${'\u2588'.repeat(COLS)}\n`.repeat(ROWS).slice(0, -1);
    document.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    this.perPixel = { w: box.width / 100, h: box.height / 100 };
  }
  fit() {
    const main = getComputedStyle(document.querySelector('main'));
    const roomW = document.documentElement.clientWidth - parseFloat(main.paddingLeft) - parseFloat(main.paddingRight) - Scale.PAD;
    // Above and below the grid, only what belongs to it stays in view.
    let besides = parseFloat(main.paddingTop) + parseFloat(main.paddingBottom) + Scale.PAD;
    for (const id of ['toolbar', 'restore', 'offer', 'keybar', 'ended']) {
      const el = document.getElementById(id);
      if (el.offsetParent !== null) besides += el.getBoundingClientRect().height + 6;
    }
    const roomH = window.innerHeight - besides;
    const byHeight = roomH / this.perPixel.h;
    const alone = Math.min(roomW / this.perPixel.w, byHeight);
    // The controls go beside the grid where that costs it little, else below.
    const aside = document.querySelector('aside').getBoundingClientRect().width + parseFloat(main.columnGap);
    const beside = Math.min((roomW - aside) / this.perPixel.w, byHeight);
    const best = beside >= alone * 0.85 ? beside : alone;
    // A quarter pixel less than the exact fit, for rounding in the layout.
    const fits = Math.floor(best * 4 - 1) / 4;
    this.fitting = Math.max(4, fits);
    this.screen.style.fontSize = `${Math.max(4, this.fitting + this.step)}px`;
  }
  larger() { this.step += 1; this.fit(); }
  smaller() { this.step -= 1; this.fit(); }
}
const scale = new Scale();
scale.fit();

// Why the program is not there: said in the screen's place and the status line.
function loadFailed(what) {
  const text = location.protocol === 'file:'
    ? 'tmsim läuft nur von einem Webserver, nicht als geöffnete Datei: den Ordner mit einem Webserver ausliefern (etwa make serve).'
    : `tmsim konnte nicht geladen werden (${what}). Die Datei fehlt oder wird gesperrt; die Seite neu laden oder den Webserver prüfen.`;
  const placeholder = document.getElementById('loading');
  if (placeholder) placeholder.textContent = text;
  status(text);
}

// This tab's name for its session record: kept in sessionStorage, which
// a reload keeps and a new tab does not share; held as a lock while the tab
// is open, where the browser has locks (https and localhost). A duplicated tab
// comes with a copy of the sessionStorage, and finds the name taken.
const TAB = (() => {
  const fresh = () => crypto.randomUUID?.() ?? String(Math.random()).slice(2);
  let id = null;
  try {
    id = sessionStorage.getItem('tmsim-tab');
    if (id === null) sessionStorage.setItem('tmsim-tab', (id = fresh()));
  } catch {
    id = fresh();
  }
  const tab = {
    key: `session:${id}`,
    // Without locks no other tab is known to be closed: null, and none is offered.
    held: async () => (navigator.locks ? (await navigator.locks.query()).held ?? [] : null),
  };
  const forever = () => new Promise(() => {});
  navigator.locks?.request(`tmsim-${tab.key}`, { ifAvailable: true }, (lock) => {
    if (lock) return forever();
    id = fresh();
    try { sessionStorage.setItem('tmsim-tab', id); } catch { /* kept for this page only */ }
    tab.key = `session:${id}`;
    navigator.locks.request(`tmsim-${tab.key}`, forever);
    return null;
  });
  return tab;
})();

// Before main: the saved programs from IndexedDB, so that L finds them.
function mountUserDirectory() {
  const FS = Module.FS;
  FS.mkdir(USER_DIR);
  Module.addRunDependency('tmsim-files');
  (async () => {
    await page.files.open();
    await page.readAll();
    await page.loadSession();
    if (page.files.channel) page.files.channel.onmessage = (e) => page.refresh(e.data.name);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') page.readAll().catch(() => {});
    });
  })().catch(() => status('Gespeicherte Programme nicht lesbar: Speichern im Browser geht nicht.'))
    .finally(() => {
      page.listExamples();
      page.offerSession();
      openSharedLink();
      Module.removeRunDependency('tmsim-files');
    });
}

var Module = {
  page,
  preRun: [mountUserDirectory],
  onAbort: (what) => {
    if (page.firstPaint === null) loadFailed(String(what ?? 'tmsim.wasm').slice(0, 200));
    else status('Interner Fehler: das Programm ist stehen geblieben.');
  },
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
plainButton('remove', () => page.remove());
plainButton('rename', () => page.rename());
plainButton('download-example', () => page.downloadExample());
plainButton('restore-yes', () => page.restoreSession());
plainButton('restore-no', () => page.dismissSession());
plainButton('larger', () => scale.larger());
plainButton('copy-screen', () => copyOut(screenText(), 'Bildschirm'));
plainButton('copy-table', () => copyOut(Module.UTF8ToString(Module._tmsim_web_table()), 'Tabelle'));
plainButton('share', () => shareLink().catch(() => status('Link teilen geht in diesem Browser nicht.')));
plainButton('copy-close', () => { document.getElementById('copybox').hidden = true; });
window.addEventListener('paste', (e) => {
  if (!page.running || !page.ownsKeys(e)) return;
  if (pasteIntoPrompt(e.clipboardData?.getData('text/plain') ?? '')) e.preventDefault();
});
buildKeyBar();
deviceKeyboard();
if (matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0) document.body.classList.add('touch');
plainButton('smaller', () => scale.smaller());
for (const id of ['restore', 'offer', 'ended']) {
  new MutationObserver(() => scale.fit()).observe(document.getElementById(id), { attributes: true });
}
if (location.protocol === 'file:') loadFailed('file');
// A failed fetch of the .wasm ends in a rejection nobody handles.
window.addEventListener('unhandledrejection', (e) => {
  if (page.firstPaint === null) loadFailed(String(e.reason?.message ?? e.reason ?? 'tmsim.wasm').slice(0, 200));
});
document.getElementById('examples').addEventListener('change', (e) => {
  status(`Beispiel: mit L als „${e.target.selectedOptions[0].text}“ laden.`);
});
document.getElementById('upload-file').addEventListener('change', (e) => {
  page.upload([...e.target.files]).catch(() => status('Hochladen fehlgeschlagen.'));
  e.target.value = '';
});
document.getElementById('screen').focus();
