// What a sighted user sees change, said in the live region after every key:
// the table cursor's place and entry, the entry and symbol editors' fields,
// the tape editor's cell, the prompt line, a step's trace line, an outcome,
// a load or save and how it went. Taken from the screen when the program
// waits for a key. The status line beside the screen says what the page did.
import { COLS, promptLine, readScreen } from './grid.js';

export function status(text) {
  document.getElementById('status').textContent = text;
}

const MOVES = { R: 'nach rechts', L: 'nach links', N: 'bleibt stehen' };

// The header's symbol of window column k (0..3 in view), or null for an empty slot.
function headerSymbol(text, k) {
  const m = /^"(.)"$/u.exec(text[0].slice(11 * k + 12, 11 * k + 22).trim());
  return m ? m[1] : null;
}
const headerText = (text, k) => headerSymbol(text, k) ?? '(leer)';

// The slot of window column k: from any column in view whose symbol the
// alphabet holds (the window shows consecutive slots).
function slotOf(text, k) {
  for (let j = 0; j < 4; j++) {
    const symbol = headerSymbol(text, j);
    const slot = symbol === null ? -1 : Module._tmsim_web_slot(symbol.codePointAt(0));
    if (slot >= 0) return slot - j + k;
  }
  return text[0].slice(12, 56).trim() === '' ? k : null;  // no symbol yet: the window starts at 0
}
const slotWords = (text, k) => (slotOf(text, k) === null ? '' : `, Feld ${slotOf(text, k)}`);

function stateOf(text, row0) {
  const m = text[3 + Math.floor((row0 - 1) / 4) * 4].slice(0, 11).match(/Zustand:\s*(\d+)/);
  return m ? m[1] : null;
}

// The highlighted entry of the table window, in words.
function tableCursor({ text, inverse }) {
  for (let r = 0; r < 19; r++) {
    const c = inverse[r].indexOf(true);
    if (c < 12 || c > 55) continue;
    const k = Math.floor((c - 12) / 11);
    if (r === 0) return `Alphabet${slotWords(text, k)}: ${headerText(text, k)}`;
    const state = stateOf(text, r);
    if (state === null) return null;
    const block = Math.floor((r - 1) / 4);
    const [write, next, move] = [2, 3, 4].map((i) => text[block * 4 + i].slice(c, c + 10).replace(/^\s*\w+:\s*/, '').trim());
    const entry = next === '' ? 'kein Eintrag' : `Schreibe ${write || '(leer)'}, Folgezustand ${next}, ${MOVES[move] ?? move}`;
    return `Zustand ${state}${slotWords(text, k)}, Zeichen ${headerText(text, k)}: ${entry}`;
  }
  return null;
}

// The entry or symbol editor's field under the text cursor, with its hint.
function editorField({ text }, { col, row }) {
  const k = Math.floor((col - 13) / 11);
  if (row === 1) return `Zeichen für Feld ${slotOf(text, k) ?? k} eingeben: ein Zeichen tippen`;
  const state = stateOf(text, row - 1);
  const label = /(Write|Next|Move):/.exec(text[row - 1].slice(col - 9, col))?.[1];
  if (!label || state === null) return null;
  const where = `Zustand ${state}${slotWords(text, k)}, Zeichen ${headerText(text, k)}`;
  const value = text[row - 1].slice(col - 2, col).trim();
  if (label === 'Write') return `${where}: Schreibe? Ein Zeichen des Alphabets, Enter behält ${value || '(leer)'}`;
  if (label === 'Next') return `Folgezustand ${value}: mit den Pfeiltasten ändern, Enter übernimmt`;
  return `Bewegung? L, R oder N, Enter behält ${MOVES[value] ?? (value || '(keine)')}`;
}

// The tape editor's cell under the caret: its number from the ruler above
// the strip (a number is written downwards over its cell).
function tapeCursor({ text }) {
  const caret = text[24].indexOf('^');
  if (caret < 0) return null;
  for (let c = 0; c < COLS; c++) {
    const digits = [19, 20, 21, 22].map((r) => text[r][c]).filter((ch) => ch >= '0' && ch <= '9').join('');
    if (digits !== '') return `Band, Zelle ${Number(digits) - c + caret}: ${text[23][caret]}`;
  }
  return null;
}

// The prompt line up to the text cursor: a long answer runs on into the rows below.
function typed({ text }, { col, row }) {
  if (row === 10) return promptLine({ text }).trimEnd();
  const rest = text.slice(10, row - 1).join('') + text[row - 1].slice(0, col - 1);
  return `${promptLine({ text })}${rest}`.trimEnd();
}

export class Announcer {
  constructor(why) {
    this.region = document.getElementById('announce');
    this.last = {};
    this.asked = null;  // the load or save whose name was being typed
    this.why = why;     // (command, name) => the reason a load or save failed, as the page sees it
    this.written = null;
    this.lastPrompt = '';
  }
  say(text) {
    // The same text again would not be read: a space makes it new.
    this.region.textContent = this.region.textContent === text ? `${text} ` : text;
  }
  // A save the page has written: said with the key's other news.
  saved(name) {
    this.written = name;
  }
  // The end of a load or save, once its name prompt is gone. The page's own
  // load of the last session is no news.
  fileOutcome(prompt) {
    const { command, name } = this.asked;
    const written = this.written;
    this.asked = null;
    this.written = null;
    if (/fehlgeschlagen/.test(prompt)) return `${prompt}: „${name}“, ${this.why(command, name)}`;
    if (command === 'speichern') return written ? `Gespeichert: ${written}` : null;
    return name !== '' && !name.startsWith('.sitzung/') ? `Geladen: ${name}` : null;
  }
  note(cells, cursor) {
    const screen = readScreen(cells);
    const prompt = promptLine(screen).trim();
    const parts = [];
    if (screen.text[0].startsWith('<S>: Einzelschritt')) {
      const now = { trace: screen.text[2].trim(), outcome: `${screen.text[4].trim()} ${screen.text[5].trim()}`.trim(), back: screen.text[6].trim() };
      for (const key of ['outcome', 'back', 'trace']) if (now[key] && now[key] !== this.last[key]) parts.push(now[key]);
      this.last = now;
    } else {
      this.last = {};
      const question = /^Wirklich (laden|speichern)\?/.exec(prompt);
      if (question) this.asked = { command: question[1], name: '' };
      const typing = cursor.row > 10 || (cursor.row === 10 && cursor.col > 56);
      if (this.asked && typing && prompt.startsWith('Dateiname:')) this.asked.name = typed(screen, cursor).slice(10).trim();
      if (screen.text[0].slice(56).startsWith('<CRSR>')) parts.push(tapeCursor(screen));
      else if (typing) parts.push(typed(screen, cursor));
      else if (!(cursor.row === 1 && cursor.col === 1) && cursor.col > 12 && cursor.col < 57) parts.push(editorField(screen, cursor));
      else {
        if (this.asked && !prompt.startsWith('Dateiname:') && !question) parts.push(this.fileOutcome(prompt));
        else if (prompt !== '' && prompt !== this.lastPrompt) parts.push(prompt);
        parts.push(tableCursor(screen));
      }
    }
    this.lastPrompt = prompt;
    const said = parts.filter(Boolean);
    // One full stop between parts, none after a sentence's own mark.
    if (said.length > 0) this.say(said.map((p, i) => (i < said.length - 1 && !/[.!?]$/.test(p) ? `${p}.` : p)).join(' '));
  }
}
