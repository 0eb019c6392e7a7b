// Copy and paste: the screen and the table out to the clipboard, text in at
// a prompt that takes typed text.
import { status } from './announce.js';
import { promptLine } from './grid.js';

export function screenText(page) {
  return page.grid.read().text.map((line) => line.trimEnd()).join('\n') + '\n';
}

// To the clipboard where the page may write it (https or localhost); else
// shown selected in a box to copy by hand.
export async function copyOut(text, what) {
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
export function pasteIntoPrompt(page, text) {
  const prompt = promptLine(page.grid.read());
  if (page.grid.cursor.row !== 10 || !TEXT_PROMPTS.some((p) => prompt.startsWith(p))) return false;
  const chars = [...text].filter((ch) => Module._tmsim_web_typeable(ch.codePointAt(0)));
  page.type(chars.slice(0, 255).join(''));
  return true;
}
