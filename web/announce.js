// What a sighted user sees change, said in the live region: the table
// cursor's place and entry, the prompt line, a step's trace line, an outcome,
// the end. Taken from the screen when the program waits for a key. The status
// line beside the screen says what the page itself did.
import { COLS, promptLine, readScreen } from './grid.js';

export function status(text) {
  document.getElementById('status').textContent = text;
}

export class Announcer {
  static MOVES = { R: 'nach rechts', L: 'nach links', N: 'bleibt stehen' };
  constructor() {
    this.region = document.getElementById('announce');
    this.last = {};
  }
  say(text) {
    // The same text again would not be read: a space makes it new.
    this.region.textContent = this.region.textContent === text ? `${text} ` : text;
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
    const screen = readScreen(cells);
    const now = {};
    if (screen.text[0].startsWith('<S>: Einzelschritt')) {
      now.trace = screen.text[2].trim();
      now.outcome = `${screen.text[4].trim()} ${screen.text[5].trim()}`.trim();
      now.back = screen.text[6].trim();
    } else if (screen.text[0].slice(56).startsWith('<CRSR>')) {
      now.cursor = Announcer.tapeCursor(screen);
    } else {
      now.cursor = Announcer.cursor(screen);
      now.prompt = promptLine(screen).trim();
    }
    const parts = [];
    for (const key of ['outcome', 'back', 'trace', 'prompt', 'cursor']) {
      if (now[key] && now[key] !== this.last[key]) parts.push(now[key]);
    }
    this.last = now;
    if (parts.length > 0) this.say(parts.join('. '));
  }
}
