// The page around the program: it builds the parts (one module each), hands
// them to the program (boot.js has started its loader) and wires the controls.
// A new part (a panel, a tool) is a module of its own, wired here.
import { status } from './announce.js';
import { copyOut, pasteIntoPrompt, screenText } from './copy.js';
import { Diagram } from './diagram.js';
import { wireExamples } from './examples.js';
import { installExplorer } from './explore.js';
import { PAGE_EXTENDED, buildKeyBar, deviceKeyboard, ownsKeys, pageKeyFor, plainButton } from './keys.js';
import { Page } from './program.js';
import { Scale } from './scale.js';
import { TAB } from './session.js';
import { openSharedLink, shareLink, toBase64url } from './share.js';
import { USER_DIR } from './store.js';
import { upload } from './uploads.js';

const page = new Page();
const scale = new Scale();
scale.fit();

// Before main: the saved programs from IndexedDB, so that L finds them.
function mountUserDirectory() {
  Module.FS.mkdir(USER_DIR);
  Module.addRunDependency('tmsim-files');
  (async () => {
    await page.files.open();
    await page.panel.readAll();
    await page.sessions.load();
    if (page.files.channel) page.files.channel.onmessage = (e) => page.panel.refresh(e.data.name);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') page.panel.readAll().catch(() => {});
    });
  })().catch(() => status('Gespeicherte Programme nicht lesbar: Speichern im Browser geht nicht.'))
    .finally(() => {
      page.panel.listExamples();
      page.sessions.offer();
      openSharedLink(page);
      Module.removeRunDependency('tmsim-files');
      if (!document.getElementById('diagram').hidden) diagram.draw();
    });
}

// boot.js made Module and started the loader; main waits for this part.
// The others are there for a look from the browser's console (and the tests').
Module.page = page;
if (Module.waitingForPage) {
  mountUserDirectory();
  Module.removeRunDependency('tmsim-page');
} else {
  Module.preRun.push(mountUserDirectory);
}
Object.assign(window, { PAGE_EXTENDED, TAB, pageKeyFor, toBase64url });

plainButton('upload', () => document.getElementById('upload-file').click());
plainButton('download', () => page.panel.download());
plainButton('remove', () => page.panel.remove());
plainButton('rename', () => page.panel.rename());
plainButton('download-example', () => page.panel.downloadExample());
plainButton('restore-yes', () => page.sessions.restore());
plainButton('restore-no', () => page.sessions.dismiss());
plainButton('larger', () => scale.larger());
plainButton('copy-screen', () => copyOut(screenText(page), 'Bildschirm'));
plainButton('copy-table', () => Module.calledRun && copyOut(Module.UTF8ToString(Module._tmsim_web_table()), 'Tabelle'));
plainButton('share', () => shareLink(page).catch(() => status('Link teilen geht in diesem Browser nicht.')));
plainButton('copy-close', () => { document.getElementById('copybox').hidden = true; });
window.addEventListener('paste', (e) => {
  if (!page.running || !ownsKeys(e)) return;
  if (pasteIntoPrompt(page, e.clipboardData?.getData('text/plain') ?? '')) e.preventDefault();
});
buildKeyBar(page);
deviceKeyboard(page);
if (matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0) document.body.classList.add('touch');
plainButton('smaller', () => scale.smaller());
plainButton('zoom', () => scale.toggleZoom());
// Where the user works: the text cursor, or the table's highlight while the
// cursor is parked at the top left.
page.waiters.push(() => {
  const { col, row } = page.grid.cursor;
  scale.follow(document.querySelector(col === 1 && row === 1 ? '#screen .f0.b7' : '#screen .cursor'));
});
for (const id of ['restore', 'offer', 'ended']) {
  new MutationObserver(() => scale.fit()).observe(document.getElementById(id), { attributes: true });
}
// A failed fetch of the .wasm ends in a rejection nobody handles.
wireExamples(page);
const diagram = new Diagram(page);
installExplorer({
  container: document.getElementById('toolbar'),
  send: (...codes) => page.send(...codes),
  running: () => page.running,
  // The loader names the program's exports before the .wasm is there, and a
  // call before then throws: until the program runs there is no run.
  runSteps: () => (Module.calledRun ? Module._tmsim_web_run_steps() : -1),
});
plainButton('diagram-toggle', () => diagram.toggle());
document.getElementById('upload-file').addEventListener('change', (e) => {
  upload(page.panel, [...e.target.files]).catch(() => status('Hochladen fehlgeschlagen.'));
  e.target.value = '';
});
document.getElementById('screen').focus();

// Kept for use without a network once the first screen is there.
window.addEventListener('load', () => {
  navigator.serviceWorker?.register('sw.js').catch(() => {});
});
