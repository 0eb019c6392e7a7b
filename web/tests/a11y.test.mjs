// What a screen reader gets, read from chromium's accessibility tree: the grid
// as one image, and a live region that says what changes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import { SOURCE_DIR, expectGolden, launch, press, pressScript, sessionKept, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

async function axNodes(page) {
  page.cdp ??= await page.context().newCDPSession(page);
  const { nodes } = await page.cdp.send('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored);
}
const prop = (node, name) => node.properties?.find((p) => p.name === name)?.value.value;

// The live region's text as the accessibility tree has it.
async function spoken(page) {
  const nodes = await axNodes(page);
  const region = nodes.find((n) => prop(n, 'live') === 'polite' && prop(n, 'atomic') === true);
  assert.ok(region, 'a polite live region');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const texts = [];
  const walk = (n) => {
    if (n.role?.value === 'StaticText') texts.push(n.name.value);
    for (const id of n.childIds ?? []) if (byId.has(id)) walk(byId.get(id));
  };
  walk(region);
  return texts.join('').trim();
}
const waitForSpoken = (page, pattern) => until(`spoken ${pattern}`, 10000, async () => {
  const text = await spoken(page);
  return { ok: pattern.test(text), screen: text };
});

test('the grid is one image with a name, not 25 rows of box characters', async () => {
  const { ctx, page } = await site.open();
  const nodes = await axNodes(page);
  const image = nodes.find((n) => ['img', 'image'].includes(n.role?.value));
  assert.match(image.name.value, /tmsim-Bildschirm, 80 × 25 Zeichen/);
  assert.equal(nodes.filter((n) => n.role?.value === 'StaticText' && /[─│┼]/.test(n.name.value)).length, 0);
  await ctx.close();
});

test('every button has a name of its own', async () => {
  const { ctx, page } = await site.open();
  const names = (await axNodes(page)).filter((n) => n.role?.value === 'button').map((n) => n.name?.value ?? '');
  assert.ok(names.length > 8, names.join(', '));
  assert.deepEqual(names.filter((n) => n.trim() === ''), []);
  assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), [], 'named twice');
  await ctx.close();
});

test('the live region says the table cursor, the prompt line, a failure and the end', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await waitForSpoken(page, /^Zustand 0, Feld 1, Zeichen 1: Schreibe 1, Folgezustand 1, nach rechts$/);
  await press(page, 'ArrowLeft');
  await waitForSpoken(page, /^Zustand 0, Feld 0, Zeichen 0: kein Eintrag$/);
  await press(page, 'ArrowUp');
  await waitForSpoken(page, /^Alphabet, Feld 0: 0$/);
  await press(page, 's');
  await waitForSpoken(page, /Wirklich speichern\?/);
  await press(page, 'j');
  await waitForSpoken(page, /Dateiname:/);
  await type(page, '/kein/ordner');
  await press(page, 'Enter');
  await waitForSpoken(page, /Speichern fehlgeschlagen/);
  await press(page, 'Escape');
  await waitForSpoken(page, /Das Programm wurde beendet\./);
  await ctx.close();
});

test('the live region in the tape editor: the cell under the caret', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'tape_typing');
  await expectGolden(page, 'tape_e2e_typing');
  await waitForSpoken(page, /^Band, Zelle 6: _$/);
  await press(page, 'ArrowLeft');
  await waitForSpoken(page, /^Band, Zelle 5: 1$/);
  await ctx.close();
});

test('the live region after a run: each step\'s trace line, the outcome, the way back', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'run_program');
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  await waitForSpoken(page, /^Zustand:\s+0, Zeichen: 1\s+=>/);
  // Over the input's 1s each step's line reads as the one before, and is not said again: the next one
  // said is the step on the blank after them.
  await press(page, 's', 's', 's');
  await waitForSpoken(page, /^Zustand:\s+0, Zeichen: _\s+=>/);
  await press(page, ' ');
  await expectGolden(page, 'run_e2e_end');
  await waitForSpoken(page, /^Es ist ein Fehler aufgetreten! \(Turingtabelleneintrag existiert nicht\)\. <ENTER> um zur Programmeingabe zu gelangen/);
  await ctx.close();
});

// Every key of a session is answered in the live region, a repeat too: each
// key, then the text said for it.
const SESSION = [
  ['l', /^Wirklich laden\?$/], ['j', /^Dateiname:$/],
  ...[...'examples/busy_beaver_3'].map((ch) => [ch, /^Dateiname: /]),
  ['Enter', /^Geladen: examples\/busy_beaver_3\. Zustand 0, Feld 0, Zeichen /],
  ['ArrowLeft', /^Zustand 0, Feld 0, Zeichen 0: Schreibe 1, Folgezustand 1, nach rechts$/],
  ['ArrowLeft', /^Zustand 0, Feld 0, Zeichen 0: Schreibe 1, Folgezustand 1, nach rechts$/],
  ['ArrowRight', /^Zustand 0, Feld 1, Zeichen 1: Schreibe/],
  ['ArrowRight', /^Zustand 0, Feld 2, Zeichen \(leer\): kein Eintrag$/],
  ['ArrowRight', /^Zustand 0, Feld 3, Zeichen \(leer\): kein Eintrag$/],
  ['ArrowLeft', /^Zustand 0, Feld 2, /], ['ArrowLeft', /^Zustand 0, Feld 1, /],
  ['Enter', /^Zustand 0, Feld 1, Zeichen 1: Schreibe\? Ein Zeichen des Alphabets, Enter behält 1$/],
  ['Enter', /^Folgezustand \d+: mit den Pfeiltasten ändern, Enter übernimmt$/],
  ['ArrowUp', /^Folgezustand \d+: /],
  ['Enter', /^Bewegung\? L, R oder N, Enter behält (nach links|nach rechts|bleibt stehen)$/],
  ['Enter', /^Zustand 0, Feld 1, Zeichen 1: Schreibe 1, Folgezustand/],
  ['s', /^Wirklich speichern\?$/], ['j', /^Dateiname:$/],
  ...[...'/kein/ordner'].map((ch) => [ch, /^Dateiname: /]),
  ['Enter', /^Speichern fehlgeschlagen: „\/kein\/ordner“, diesen Ordner gibt es nicht\. Zustand 0, Feld 1/],
  ['s', /^Wirklich speichern\?$/], ['j', /^Dateiname:$/], ['b', /^Dateiname: b$/], ['b', /^Dateiname: bb$/],
  ['Enter', /^Gespeichert: bb\.tur\. Zustand 0, Feld 1/],
  ['l', /^Wirklich laden\?$/], ['j', /^Dateiname:$/], ['x', /^Dateiname: x$/],
  ['Enter', /^Laden fehlgeschlagen: „x“, diese Datei gibt es nicht\. Zustand 0, Feld 1, Zeichen 1: /],
  ['Tab', /^Band, Zelle \d+: /], ['ArrowRight', /^Band, Zelle \d+: /], ['Tab', /^Zustand 0, Feld 1, /],
  ['ArrowRight', /^Zustand 0, Feld 2, /], ['ArrowUp', /^Alphabet, Feld 2: \(leer\)$/],
  ['Enter', /^Zeichen für Feld 2 eingeben: ein Zeichen tippen$/], ['x', /^Alphabet, Feld 2: X$/],
];
test('a scripted session: every key is announced, an unchanged text again', async () => {
  const { ctx, page } = await site.open();
  await page.evaluate(() => {
    window.said = [];
    new MutationObserver(() => window.said.push(document.getElementById('announce').textContent.trim()))
      .observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });
  });
  const heard = [];
  for (const [key, want] of SESSION) {
    const before = await page.evaluate(() => window.said.length);
    await press(page, key);
    const { screen } = await until(`an announcement for ${key}`, 5000, async () => {
      const said = await page.evaluate(() => window.said);
      return { ok: said.length > before, screen: said.slice(before).join(' | ') };
    });
    heard.push(screen);
    assert.match(screen, want, `after ${key}: ${heard.slice(-4).join(' || ')}`);
  }
  await ctx.close();
});

// axe-core's audit of WCAG 2.1 A and AA in each of the page's states: the
// editor, a question, the name prompt, a run, the diagram, the bars and
// boxes the page opens, the end.
const AXE = join(SOURCE_DIR, 'web', 'node_modules', 'axe-core', 'axe.min.js');
async function audit(page, state) {
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(found, [], `violations in ${state}`);
}
test('axe-core finds no WCAG 2.1 A or AA violation in any state of the page', async () => {
  const ctx = await site.browser.newContext();
  await ctx.addInitScript({ path: AXE });
  const { page } = await site.open(ctx);
  await audit(page, 'the editor');
  await press(page, 'l');
  await waitForText(page, 'Wirklich laden?');
  await audit(page, 'a question');
  await press(page, 'j');
  await waitForText(page, 'Dateiname');
  await audit(page, 'the name prompt');
  await type(page, 'examples/busy_beaver_3');
  await press(page, 'Enter');
  await waitForText(page, '"1"');
  await page.click('#diagram-toggle');
  await page.waitForSelector('#diagram svg g.node', { state: 'attached' });
  await audit(page, 'the diagram');
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  await audit(page, 'a run');
  await press(page, 'Escape');
  await waitForText(page, 'abgebrochen');
  await press(page, 'Enter');
  await waitForText(page, 'ENDE');
  await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined }));
  await page.click('#copy-screen');
  await page.waitForSelector('#copybox:not([hidden])');
  await audit(page, 'the copy box');
  await page.click('#copy-close');
  await page.focus('#screen');
  await press(page, 'Escape');
  await page.waitForSelector('#ended:not([hidden])');
  await audit(page, 'the end');
  const shared = await ctx.newPage();
  await shared.goto(`${site.url}#tur1:${await page.evaluate(() => toBase64url(new Uint8Array([0x03, 0x00])))}`);
  await waitForText(shared, 'ENDE');
  await shared.waitForSelector('#offer:not([hidden])');
  await audit(shared, 'the offer of a shared machine');
  // Unsaved work, then a reload: the offer to restore it.
  await shared.click('#offer-no');
  await shared.focus('#screen');
  await pressScript(shared, 'small_program');
  await sessionKept(shared);
  await shared.reload();
  await shared.waitForSelector('#restore:not([hidden])');
  await audit(shared, 'the offer to restore the last session');
  await ctx.close();
});
