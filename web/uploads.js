// Programs from the user's disk into the directory, under a name L can type.
// What is not a .tur, by its name or its content, stays out, and the user
// learns why (and, for another simulator's machine, how to convert it).
import { status } from './announce.js';
import { programName } from './store.js';

// A .tur the writer makes is at most about 25 KB.
const UPLOAD_LIMIT = 1024 * 1024;

// Other simulators' machines, which tmsim import turns into a .tur.
const FOREIGN = {
  yaml: 'eine Maschine für turingmachine.io (YAML)',
  yml: 'eine Maschine für turingmachine.io (YAML)',
  jff: 'eine JFLAP-Maschine',
  txt: 'Text, etwa Regelzeilen für Morphetts Simulator',
};

function extension(name) {
  const m = /\.([^.]+)$/.exec(name.replace(/^\.+/, ''));
  return m ? m[1].toLowerCase() : '';
}

// What the bytes are when they are plainly no .tur; null when they may be one.
function foreignContent(bytes) {
  if (bytes.includes(0)) return 'Binärdaten';
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 512)).replace(/^\uFEFF/, '').trimStart();
  if (/^<(\?xml|structure)\b/.test(head)) return FOREIGN.jff;
  if (/^(input|blank|start state|table)\s*:/m.test(head)) return FOREIGN.yaml;
  return null;
}

// Why the file is refused, or null.
export function refusal(file, bytes) {
  const ext = extension(file.name);
  const what = ext !== '' && ext !== 'tur' ? FOREIGN[ext] ?? `eine .${ext}-Datei` : foreignContent(bytes);
  if (what === null) return null;
  const convert = Object.values(FOREIGN).includes(what) ? ` Erst mit „tmsim import ${file.name}“ in eine .tur umwandeln.` : '';
  return `„${file.name}“ ist keine .tur-Datei, sondern ${what}: nicht hochgeladen.${convert}`;
}

export async function upload(panel, files) {
  for (const file of files) {
    if (file.size > UPLOAD_LIMIT) {
      status(`„${file.name}“ ist zu groß (${Math.ceil(file.size / 1024)} KB; höchstens 1024 KB): nicht hochgeladen.`);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const refused = refusal(file, bytes);
    if (refused !== null) {
      status(refused);
      continue;
    }
    const base = programName(file.name);
    if (panel.store(`${base}.tur`, bytes)) status(`Hochgeladen: ${base}.tur. Mit L als „${base}“ laden.`);
  }
}
