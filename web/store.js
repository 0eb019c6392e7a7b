// The saved programs in IndexedDB, and where the program sees them: the
// directory it loads from and saves to.
import { status } from './announce.js';

export const USER_DIR = '/tmsim';
export const EXAMPLES_DIR = '/examples';
// A machine the page loads for the user (the last session) goes here; the
// program takes a load from here as unsaved work (web/main.cpp).
export const PAGE_DIR = `${USER_DIR}/.sitzung`;
// A store operation that takes longer says so.
const SLOW_MS = 5000;

export function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function committed(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('abgebrochen'));
  });
}

// The name a file gets in the directory: what the prompt for a name can type
// (Module._tmsim_web_typeable), no folders, and .tur in small letters, so
// that L finds it under the name shown.
export function programName(fileName) {
  const typeable = (ch) => ch !== '/' && ch !== '\\' && Module._tmsim_web_typeable(ch.codePointAt(0));
  let base = [...fileName.replace(/\.tur$/i, '')].map((ch) => (typeable(ch) ? ch : '_')).join('');
  base = base.trim().replace(/^\.+/, '').slice(0, 200);
  return base === '' ? 'programm' : base;
}

// One record per name, so that a tab writes and deletes only what it means
// to; other tabs hear of each change on a BroadcastChannel. Operations on one
// name keep their order; on different names they never wait for each other.
export class FileStore {
  static NAME = 'tmsim-programme';
  // Where the page kept its directory before: Emscripten's IDBFS of /tmsim.
  static OLD_NAME = USER_DIR;

  constructor() {
    this.db = null;  // until open(); operations fail and say so without it
    this.pending = new Map();
    this.channel = null;
  }

  async open() {
    const req = indexedDB.open(FileStore.NAME, 1);
    req.onupgradeneeded = () => {
      req.result.createObjectStore('files');
      req.result.createObjectStore('meta');
    };
    this.db = await request(req);
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(FileStore.NAME) : null;
    await this.migrate();
  }

  async all() {
    const tx = this.db.transaction('files');
    const store = tx.objectStore('files');
    const [names, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    return new Map(names.map((n, i) => [n, values[i]]));
  }
  async get(name) {
    return request(this.db.transaction('files').objectStore('files').get(name));
  }
  async write(storeName, key, value) {
    const tx = this.db.transaction(storeName, 'readwrite');
    if (value === undefined) tx.objectStore(storeName).delete(key);
    else tx.objectStore(storeName).put(value, key);
    await committed(tx);
  }
  meta(key) {
    return request(this.db.transaction('meta').objectStore('meta').get(key));
  }

  // Runs op after the operations on the same name before it; says so in the
  // status line when it fails or is not done after SLOW_MS.
  queue(name, what, op) {
    const before = this.pending.get(name) ?? Promise.resolve();
    const run = before.catch(() => {}).then(op);
    this.pending.set(name, run);
    const slow = setTimeout(() => status(`${what} „${name}“ dauert länger als ${SLOW_MS / 1000} s …`), SLOW_MS);
    run.catch(() => status(`${what} „${name}“ im Browser fehlgeschlagen.`)).finally(() => {
      clearTimeout(slow);
      if (this.pending.get(name) === run) this.pending.delete(name);
    });
    return run;
  }
  busy(name) {
    return this.pending.has(name);
  }

  put(name, bytes) {
    return this.queue(name, 'Speichern von', async () => {
      await this.write('files', name, bytes);
      this.channel?.postMessage({ name });
    });
  }
  remove(name) {
    return this.queue(name, 'Löschen von', async () => {
      await this.write('files', name, undefined);
      this.channel?.postMessage({ name });
    });
  }

  // Once per browser: the programs of the old directory store become records,
  // and the old store goes.
  async migrate() {
    if (await this.meta('migrated')) return;
    const known = indexedDB.databases ? (await indexedDB.databases()).map((d) => d.name) : [FileStore.OLD_NAME];
    if (known.includes(FileStore.OLD_NAME)) {
      const old = await request(indexedDB.open(FileStore.OLD_NAME));
      try {
        if (old.objectStoreNames.contains('FILE_DATA')) await this.takeOver(old);
      } finally {
        old.close();
      }
    }
    await this.write('meta', 'migrated', true);
    // Not awaited: an old page still open elsewhere holds it until it closes.
    if (known.includes(FileStore.OLD_NAME)) indexedDB.deleteDatabase(FileStore.OLD_NAME);
  }
  // Under names L can type: an upload there kept X.TUR, which L never found.
  async takeOver(old) {
    const store = old.transaction('FILE_DATA').objectStore('FILE_DATA');
    const [paths, entries] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    const have = await this.all();
    const tx = this.db.transaction('files', 'readwrite');
    const found = [];
    paths.forEach((path, i) => {
      const m = new RegExp(`^${USER_DIR}/([^/]+\\.tur)$`, 'i').exec(path);
      if (m && entries[i].contents) found.push({ file: m[1], name: `${programName(m[1])}.tur`, bytes: entries[i].contents });
    });
    // A name L could always load keeps it; the others yield.
    found.sort((a, b) => (a.file !== a.name) - (b.file !== b.name));
    for (const { name: wanted, bytes } of found) {
      let name = wanted;
      for (let n = 2; have.has(name); n++) name = `${wanted.slice(0, -4)}_${n}.tur`;
      have.set(name, true);
      tx.objectStore('files').put(new Uint8Array(bytes), name);
    }
    await committed(tx);
  }
}
