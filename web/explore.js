// The run explorer in the page: "Lauf untersuchen" opens it on the machine
// being edited, where R would start its run, and buttons send its keys. The
// program opens it only while the editor waits for a key; leaving it (Esc)
// gives the editor back with the machine as it was.
//
// installExplorer({ container, send, running, runSteps }):
//   container  the element beside the screen the buttons go into
//   send       sends key codes to the program, as the page's key bar does
//   running    () => whether the program runs (no keys otherwise)
//   runSteps   () => the steps of the editor's run going on, -1 without one
//              (Module._tmsim_web_run_steps); shown beside the buttons

const PAGE_EXTENDED = 0x1000000;
// Not a key: asks the program for the explorer.
const PAGE_REQUEST = 0x2000000;
const ESC = 27;
const ENTER = 13;

const KEYS = [
  ['Anfang', [PAGE_EXTENDED + 71], 'Pos1: zum Anfang des Laufs'],
  ['\u2212100', [PAGE_EXTENDED + 73], 'Bild auf: 100 Schritte zur\u00fcck'],
  ['Zur\u00fcck', [PAGE_EXTENDED + 75], 'Links: ein Schritt zur\u00fcck'],
  ['Vor', [PAGE_EXTENDED + 77], 'Rechts: ein Schritt vor'],
  ['+100', [PAGE_EXTENDED + 81], 'Bild ab: 100 Schritte vor'],
  ['Ende', [PAGE_EXTENDED + 79], 'Ende: zum Ende des Laufs'],
];

function button(label, title, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.title = title;
  b.setAttribute('aria-label', title);
  // The screen keeps the keyboard focus.
  b.addEventListener('pointerdown', (e) => e.preventDefault());
  b.addEventListener('click', onClick);
  return b;
}

// "1234" as the keys G, the digits and Enter; null for anything else.
export function goToKeys(text) {
  const digits = String(text ?? '').trim();
  if (!/^[0-9]{1,20}$/.test(digits)) return null;
  return ['g'.codePointAt(0), ...[...digits].map((d) => d.codePointAt(0)), ENTER];
}

// The step count of the editor's run, looked at once a frame.
function showRunSteps(box, runSteps) {
  const out = document.createElement('output');
  out.className = 'explorer-steps';
  out.setAttribute('aria-live', 'off');
  out.hidden = true;
  box.appendChild(out);
  let shown = null;
  const look = () => {
    // First: a look that throws must not end the looking.
    requestAnimationFrame(look);
    const steps = runSteps();
    if (steps !== shown) {
      shown = steps;
      out.hidden = steps < 0;
      out.textContent = steps < 0 ? '' : `Schritte: ${steps}`;
    }
  };
  requestAnimationFrame(look);
}

export function installExplorer({ container, send, running = () => true, runSteps = null }) {
  const box = document.createElement('div');
  box.className = 'explorer';
  box.setAttribute('role', 'group');
  box.setAttribute('aria-label', 'Lauf untersuchen');
  const keys = document.createElement('div');
  keys.className = 'explorer-keys';
  keys.hidden = true;
  const sendIf = (codes) => { if (running()) send(...codes); };

  const open = button('Lauf untersuchen', 'Lauf untersuchen: jeder Schritt des Laufs, vor und zur\u00fcck', () => {
    if (!running()) return;
    send(PAGE_REQUEST);
    keys.hidden = false;
  });
  open.id = 'explore';
  box.appendChild(open);
  for (const [label, codes, title] of KEYS) keys.appendChild(button(label, title, () => sendIf(codes)));
  keys.appendChild(button('Gehe zu Schritt\u2026', 'G: zu einem Schritt', () => {
    const codes = goToKeys(window.prompt('Zu Schritt:'));
    if (codes !== null) sendIf(codes);
  }));
  keys.appendChild(button('Verlassen', 'Esc: zur\u00fcck zum Editor', () => {
    sendIf([ESC]);
    keys.hidden = true;
  }));
  box.appendChild(keys);
  if (runSteps !== null) showRunSteps(box, runSteps);
  container.appendChild(box);
  return box;
}
