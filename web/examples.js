// The examples beside the screen: one line on what each does, and a click
// (or Enter in the list) that loads it through L, as the user would.
import { status } from './announce.js';

export const ABOUT = {
  anbn: 'entscheidet AⁿBⁿ und hinterlässt J (ja) oder N (nein)',
  binary_addition: 'addiert zwei Binärzahlen: 101+11 wird 1000',
  binary_decrement: 'zieht 1 von 000 ab, was keine Antwort hat: ein Eintrag fehlt',
  binary_increment: 'zählt 1 zur Binärzahl 1011 dazu: 1100',
  busy_beaver_3: 'der fleißige Biber mit 3 Zuständen: sechs 1 auf leerem Band',
  copy_word: 'kopiert ein Wort aus A und B: AB wird AB#AB',
  palindrome: 'prüft, ob ABBA ein Palindrom ist, und hinterlässt J oder N',
  run_to_the_end: 'läuft nach rechts über das Ende des Bandes hinaus',
  unary_addition: 'addiert unär: 111+11 wird 11111',
  unary_multiplication: 'multipliziert unär: 111*11 wird 111111',
};

const nameOf = (file) => file.replace(/\.tur$/, '');

export function about(file) {
  return ABOUT[nameOf(file)] ?? '';
}

function load(page, list) {
  const name = `examples/${nameOf(list.value)}`;
  if (!list.value) return;
  if (!page.atRest()) {
    status(`Erst zurück in den Editor (die Tabelle ohne Frage), dann „${name}“ laden.`);
    return;
  }
  if (page.isChanged() && !confirm(`Die Änderungen am Programm sind nicht gespeichert. Trotzdem „${name}“ laden?`)) return;
  page.type('l', 'j', name, 13);
  status(`Beispiel geladen: ${name}.`);
  document.getElementById('screen').focus();
}

export function wireExamples(page) {
  const list = document.getElementById('examples');
  const line = document.getElementById('example-about');
  const describe = () => { line.textContent = list.value ? `${nameOf(list.value)}: ${about(list.value)}` : ''; };
  list.addEventListener('change', () => {
    describe();
    status(`Beispiel „examples/${nameOf(list.value)}“: ein Klick oder Enter lädt es, L mit diesem Namen auch.`);
  });
  list.addEventListener('click', (e) => { if (e.target instanceof HTMLOptionElement) load(page, list); });
  list.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    load(page, list);
  });
  return describe;
}
