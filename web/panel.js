// The files beside the screen: the saved programs and the examples, listed
// from the program's directory, which follows the store.
import { status } from './announce.js';
import { EXAMPLES_DIR, USER_DIR, programName } from './store.js';

function saveToDisk(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

export class FilePanel {
  constructor(files) {
    this.files = files;
    this.list = document.getElementById('files');
    this.examples = document.getElementById('examples');
  }

  listFiles(select) {
    const chosen = select ?? this.list.value;
    const names = Module.FS.readdir(USER_DIR)
      .filter((n) => n.endsWith('.tur') && Module.FS.isFile(Module.FS.stat(`${USER_DIR}/${n}`).mode))
      .sort();
    this.list.replaceChildren(...names.map((n) => new Option(n, n, n === chosen, n === chosen)));
  }
  listExamples() {
    const names = Module.FS.readdir(EXAMPLES_DIR).filter((n) => n.endsWith('.tur')).sort();
    this.examples.replaceChildren(...names.map((n) => new Option(`examples/${n.slice(0, -4)}`, n)));
  }
  exists(name) {
    return Module.FS.analyzePath(`${USER_DIR}/${name}`).exists;
  }
  // Puts bytes into the directory under name, asking before it replaces a file.
  store(name, bytes) {
    if (this.exists(name) && !confirm(`„${name}“ gibt es schon. Ersetzen?`)) return false;
    Module.FS.writeFile(`${USER_DIR}/${name}`, bytes);
    this.files.put(name, bytes);
    this.listFiles(name);
    return true;
  }
  download() {
    const name = this.list.value;
    if (name) saveToDisk(name, Module.FS.readFile(`${USER_DIR}/${name}`));
  }
  downloadExample() {
    const name = this.examples.value;
    if (name) saveToDisk(name, Module.FS.readFile(`${EXAMPLES_DIR}/${name}`));
  }
  remove() {
    const name = this.list.value;
    if (!name || !confirm(`„${name}“ löschen?`)) return;
    Module.FS.unlink(`${USER_DIR}/${name}`);
    this.files.remove(name);
    this.listFiles();
    status(`Gelöscht: ${name}.`);
  }
  rename() {
    const name = this.list.value;
    if (!name) return;
    const typed = prompt(`Neuer Name für „${name}“ (ohne .tur):`, name.slice(0, -4));
    if (typed === null) return;
    const target = `${programName(typed)}.tur`;
    if (target === name) return;
    const bytes = Module.FS.readFile(`${USER_DIR}/${name}`);
    if (!this.store(target, bytes)) return;
    Module.FS.unlink(`${USER_DIR}/${name}`);
    this.files.remove(name);
    this.listFiles(target);
    status(`Umbenannt: ${name} in ${target}. Mit L als „${target.slice(0, -4)}“ laden.`);
  }
  // A save has written the file: its record follows, and it is the one selected.
  written(path) {
    const name = path.slice(USER_DIR.length + 1);
    if (!path.startsWith(`${USER_DIR}/`) || name.includes('/')) return;
    this.files.put(name, Module.FS.readFile(path));
    this.listFiles(name);
  }

  // Another tab changed a record: the directory follows, in the order of the
  // operations on that name here.
  refresh(name) {
    this.files.queue(name, 'Lesen von', async () => {
      const bytes = await this.files.get(name);
      const path = `${USER_DIR}/${name}`;
      if (bytes) Module.FS.writeFile(path, bytes);
      else if (Module.FS.analyzePath(path).exists) Module.FS.unlink(path);
      this.listFiles();
    });
  }
  // All records into the directory (a name being written here keeps its
  // file). Deletes come by the channel; a file here without a record stays.
  async readAll() {
    const records = await this.files.all();
    for (const [name, bytes] of records) {
      if (!this.files.busy(name)) Module.FS.writeFile(`${USER_DIR}/${name}`, bytes);
    }
    this.listFiles();
  }
}
