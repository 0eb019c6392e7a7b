// What the page says when the program is not there: loaded first and as a
// plain script, so that it speaks even when the page's modules cannot load
// (a file missing or blocked, a page opened as a file, where modules never load).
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

// A module that fails to load fires its error at the page's script element,
// which does not bubble: caught on the way down.
window.addEventListener('error', (e) => {
  const script = e.target;
  if (script instanceof HTMLScriptElement && script.type === 'module') loadFailed('page.js');
}, true);
