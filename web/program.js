// The page as the program's terminal: the grid it paints, the keys it takes,
// its waits and yields, its end and new start (src/console/web_terminal.cpp,
// web/main.cpp reach it as Module.page).
import { Announcer } from './announce.js';
import { Grid, promptLine } from './grid.js';
import { isFocusOutKey, ownsKeys, pageKeyFor } from './keys.js';
import { FilePanel } from './panel.js';
import { Sessions } from './session.js';
import { EXAMPLES_DIR, FileStore, USER_DIR } from './store.js';

export class Page {
  constructor() {
    this.grid = new Grid(document.getElementById('screen'));
    this.announcer = new Announcer((command, name) => this.whyFailed(command, name));
    this.keys = [];
    this.wakeUp = null;
    this.running = true;
    this.firstPaint = null;
    this.files = new FileStore();
    this.panel = new FilePanel(this.files);
    this.sessions = new Sessions(this);
    // Parts beside the screen that follow it (the diagram): told the screen
    // at each wait for a key.
    this.waiters = [];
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
    // Tab with the focus nowhere goes to the controls, as on any page; the
    // screen must have the focus to give the program its Tab.
    const loose = e.target === document.body || e.target === document.documentElement;
    if (isFocusOutKey(e) || (loose && e.key === 'Tab' && !e.shiftKey)) {
      e.preventDefault();
      document.getElementById('toolbar').querySelector('button').focus();
      return;
    }
    if (!this.running || !ownsKeys(e)) return;
    const key = pageKeyFor(e);
    if (key === null) return;
    e.preventDefault();
    this.send(key);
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
    this.announcer.note(this.grid.last, this.grid.cursor);
    const screen = this.grid.read();
    for (const waiter of this.waiters) waiter(screen);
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
        this.sessions.offerAfterRestart();
        this.changed = false;
        document.getElementById('screen').focus();
        resolve();
      };
    });
  }
  written(path) {
    this.panel.written(path);
    this.announcer.saved(path.slice(path.lastIndexOf('/') + 1));
  }
  // What the page can tell of a failed load or save: whether the file, or
  // the folder to save in, is there (names as main.cpp's confine takes them).
  whyFailed(command, name) {
    const plain = name.replace(/^\/+/, '');
    const path = plain.startsWith('examples/') ? `${EXAMPLES_DIR}/${plain.slice(9)}.tur` : `${USER_DIR}/${plain}.tur`;
    const there = (p) => Module.FS.analyzePath(p).exists;
    if (command === 'laden') return there(path) ? 'die Datei ist keine lesbare .tur-Datei' : 'diese Datei gibt es nicht';
    return there(path.slice(0, path.lastIndexOf('/'))) ? 'die Datei lässt sich nicht schreiben' : 'diesen Ordner gibt es nicht';
  }

  // Asked of the program between its steps: the browser runs only while the
  // program waits or yields.
  isChanged() {
    if (this.firstPaint === null) return false;  // nothing there to lose yet
    this.changed = Module._tmsim_web_changed() !== 0;
    return this.changed;
  }
  // The writer's output of the machine as the program has it now.
  machineText() {
    const at = Module._tmsim_web_text();
    return Module.HEAPU8.slice(at, at + Module._tmsim_web_text_size());
  }
  noteMachine() {
    this.isChanged();
    this.sessions.note(this.machineText());
  }
  // Whether the program waits in the editor's command loop, where L can be
  // typed for the user: its help panel, no question on the prompt line, the
  // cursor parked at the top left.
  atRest() {
    const screen = this.grid.read();
    const { col, row } = this.grid.cursor;
    return this.running && this.keys.length === 0 && col === 1 && row === 1 &&
      screen.text[0].slice(56).startsWith('<ESC>  : ENDE') && !/Wirklich|Dateiname|Wieviel/.test(promptLine(screen));
  }
}
