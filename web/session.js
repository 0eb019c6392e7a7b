// The machine of the last visit: kept per tab while it is unsaved, offered
// back after a reload or in a new tab, and loaded through L as the user
// would load it.
import { status } from './announce.js';
import { PAGE_DIR, USER_DIR, request } from './store.js';

// This tab's name for its session record: kept in sessionStorage, which
// a reload keeps and a new tab does not share; held as a lock while the tab
// is open, where the browser has locks (https and localhost). A duplicated tab
// comes with a copy of the sessionStorage, and finds the name taken.
export const TAB = (() => {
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
    // Settles once the lock of this tab's name is held, the name final: the
    // locks answer when they will, and a duplicate that read or wrote by the
    // name before would take the other tab's record for its own.
    ready: Promise.resolve(),
  };
  if (!navigator.locks) return tab;
  const forever = () => new Promise(() => {});
  tab.ready = new Promise((settle) => {
    const hold = () => {
      settle();
      return forever();
    };
    // Locks that fail us tell nothing of the other tabs either: none is offered.
    const failed = () => {
      tab.held = async () => null;
      settle();
    };
    navigator.locks.request(`tmsim-${tab.key}`, { ifAvailable: true }, (lock) => {
      if (lock) return hold();
      id = fresh();
      try { sessionStorage.setItem('tmsim-tab', id); } catch { /* kept for this page only */ }
      tab.key = `session:${id}`;
      navigator.locks.request(`tmsim-${tab.key}`, hold).catch(failed);
      return null;
    }).catch(failed);
  });
  return tab;
})();

// The session state lives on the page (session, lastSession, sessionWrite),
// where the program's side notes each wait for a key.
export class Sessions {
  constructor(page) {
    this.page = page;
  }

  // The machine as the program has it now, kept as the session to offer back.
  note(text) {
    const page = this.page;
    if (page.session !== null) {
      if (!page.changed) return;  // the kept session stands until the user begins anew
      this.dismiss();
    }
    const last = page.lastSession;
    if (last && last.changed === page.changed && indexedDB.cmp(last.text, text) === 0) return;
    page.lastSession = { text, changed: page.changed, at: Date.now() };
    // A saved machine needs no record: nothing of it would be lost.
    this.keep(null, page.changed ? page.lastSession : undefined);
  }
  // The key null is this tab's, known once its lock is held.
  keep(key, record) {
    const page = this.page;
    page.sessionWrite = page.sessionWrite.then(() => TAB.ready)
      .then(() => page.files.write('meta', key ?? TAB.key, record)).catch(() => {});
  }

  // This tab's own session after a reload; in a new tab, the latest that a
  // closed tab left behind (a tab still open holds its lock and keeps its own).
  async load() {
    const page = this.page;
    await TAB.ready;
    const own = await page.files.meta(TAB.key).catch(() => null);
    if (own && own.changed) {
      page.session = { ...own, key: TAB.key };
      return;
    }
    const held = await TAB.held();
    if (held === null) return;
    const live = new Set(held.map((l) => l.name));
    const tx = page.files.db.transaction('meta');
    const store = tx.objectStore('meta');
    const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    // Older ones go with the answer, as one record per browser did before.
    const left = keys.map((key, i) => ({ ...values[i], key }))
      .filter((kept) => /^session(:|$)/.test(kept.key) && !live.has(`tmsim-${kept.key}`))
      .sort((a, b) => (b.at ?? 0) - (a.at ?? 0));
    if (left.length > 0 && left[0].changed) page.session = { ...left[0], older: left.slice(1).map((k) => k.key) };
  }
  offer() {
    if (this.page.session !== null) document.getElementById('restore').hidden = false;
  }
  // After the end and a new start: the unsaved machine is offered back.
  offerAfterRestart() {
    const page = this.page;
    if (page.changed) page.session = { ...page.lastSession, key: TAB.key };
    this.offer();
  }
  // Answered either way, a session is this tab's now, and its record goes.
  dismiss() {
    const session = this.page.session;
    for (const key of [session?.key, ...(session?.older ?? [])]) {
      if (key) this.keep(key, undefined);
    }
    this.page.session = null;
    document.getElementById('restore').hidden = true;
  }
  restore() {
    const page = this.page;
    if (!page.atRest()) {
      status('Erst zurück in den Editor (die Tabelle ohne Frage), dann wiederherstellen.');
      return;
    }
    const { text } = page.session;
    this.dismiss();
    Module.FS.writeFile(`${PAGE_DIR}/letzte.tur`, text);
    page.type('l', 'j', `${PAGE_DIR.slice(USER_DIR.length + 1)}/letzte`, 13);
    document.getElementById('screen').focus();
  }
}
