// Keys for the program: what a keydown means to it, which element's keys it
// owns, the key bar and the device keyboard of a phone, and the way the focus
// leaves the screen for the controls and comes back.

// A key sent to the program as 0 + scan code; below it, a Unicode character.
export const PAGE_EXTENDED = 0x1000000;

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
export function pageKeyFor(e) {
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
export function isFocusOutKey(e) {
  return e.ctrlKey && !e.altKey && !e.metaKey && (e.code === 'Period' || e.key === '.');
}

// Whether an event's keys are the program's: on the screen, or with the focus
// nowhere in particular.
export function ownsKeys(e) {
  // The device keyboard's input: its characters come as input events, its
  // other keys (Enter, Backspace, arrows) here.
  if (e.target.id === 'device-keys') return e.type !== 'keydown' || [...e.key].length !== 1 || e.altKey;
  // A paste after a click on the screen comes from the span under the click.
  return e.target === document.body || e.target === document.documentElement || Boolean(e.target.closest?.('#screen'));
}

// A button that does its work and gives the keys back to the screen.
export function plainButton(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', () => {
    action();
    button.blur();
  });
}

// --- phones and tablets: a key bar and the device keyboard ---

const KEY_BAR = [
  ['Esc', 27], ['Tab', 9], ['Enter', 13], ['\u2190', PAGE_EXTENDED + 75], ['\u2191', PAGE_EXTENDED + 72],
  ['\u2193', PAGE_EXTENDED + 80], ['\u2192', PAGE_EXTENDED + 77], ['Bild\u2191', PAGE_EXTENDED + 73],
  ['Bild\u2193', PAGE_EXTENDED + 81], ['Entf', PAGE_EXTENDED + 83], ['Leer', 32],
  ...'RSLNZJ'.split('').map((ch) => [ch, ch.toLowerCase().codePointAt(0)]),
];
const KEY_NAMES = { Esc: 'Esc', Tab: 'Tab', Enter: 'Enter', Entf: 'Entf', Leer: 'Leertaste' };

export function buildKeyBar(page) {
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
export function deviceKeyboard(page) {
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
