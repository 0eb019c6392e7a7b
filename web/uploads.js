// Programs from the user's disk into the directory, under a name L can type.
import { status } from './announce.js';
import { programName } from './store.js';

// A .tur the writer makes is at most about 25 KB.
const UPLOAD_LIMIT = 1024 * 1024;

export async function upload(panel, files) {
  for (const file of files) {
    if (file.size > UPLOAD_LIMIT) {
      status(`„${file.name}“ ist zu groß (${Math.ceil(file.size / 1024)} KB; höchstens 1024 KB): nicht hochgeladen.`);
      continue;
    }
    const base = programName(file.name);
    if (panel.store(`${base}.tur`, new Uint8Array(await file.arrayBuffer()))) {
      status(`Hochgeladen: ${base}.tur. Mit L als „${base}“ laden.`);
    }
  }
}
