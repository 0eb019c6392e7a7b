// The program's start, as a plain script loaded first: it hands the loader
// (tmsim.js) its Module and starts it at once, beside the page's modules,
// whose page.js lets main begin once it has set the page up (the run
// dependency 'tmsim-page'). It also says why when the program is not there,
// even when the modules cannot load (a file missing or blocked, a page
// opened as a file, where modules never load).
'use strict';

function loadFailed(what) {
  const text = location.protocol === 'file:'
    ? 'tmsim läuft nur von einem Webserver, nicht als geöffnete Datei: den Ordner mit einem Webserver ausliefern (etwa make serve).'
    : `tmsim konnte nicht geladen werden (${what}). Die Datei fehlt oder wird gesperrt; die Seite neu laden oder den Webserver prüfen.`;
  const placeholder = document.getElementById('loading');
  if (placeholder) placeholder.textContent = text;
  const line = document.getElementById('status');
  if (line) line.textContent = text;
}
const notThereYet = () => !Module.page || Module.page.firstPaint === null;

var Module = {
  // Before main: page.js's part (the saved programs), or a wait for it.
  preRun: [() => {
    if (Module.page) return;
    Module.waitingForPage = true;
    Module.addRunDependency('tmsim-page');
  }],
  onAbort: (what) => {
    if (notThereYet()) loadFailed(String(what ?? 'tmsim.wasm').slice(0, 200));
    else document.getElementById('status').textContent = 'Interner Fehler: das Programm ist stehen geblieben.';
  },
};

// A module that fails to load fires its error at the page's script element,
// which does not bubble: caught on the way down.
window.addEventListener('error', (e) => {
  const script = e.target;
  if (script instanceof HTMLScriptElement && script.type === 'module') loadFailed('page.js');
}, true);
// A failed fetch of the .wasm ends in a rejection nobody handles.
window.addEventListener('unhandledrejection', (e) => {
  if (notThereYet()) loadFailed(String(e.reason?.message ?? e.reason ?? 'tmsim.wasm').slice(0, 200));
});

if (location.protocol === 'file:') {
  loadFailed('file');
} else {
  const loader = document.createElement('script');
  loader.src = 'tmsim.js';
  loader.onerror = () => loadFailed('tmsim.js');
  document.body.appendChild(loader);
}
