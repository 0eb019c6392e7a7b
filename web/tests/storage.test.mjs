// Saved programs in IndexedDB, one record per name: tabs that save side by
// side keep each other's files, the old directory store is taken over, and
// uploads, renames and deletes keep the list, the names and the bytes right.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { SOURCE_DIR, fileCommand as command, expectGolden, launch, press, pressScript, readScreen, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const row = (screen, n) => screen.split('\n')[n - 1];
const example = (name) => readFileSync(join(SOURCE_DIR, 'examples', `${name}.tur`));


const listed = (page, id = 'files') => page.evaluate((i) => [...document.getElementById(i).options].map((o) => o.value), id);
const selected = (page) => page.evaluate(() => document.getElementById('files').value);
// The records themselves, as a fresh tab would read them.
const records = (page) => page.evaluate(async () => [...(await Module.page.files.all()).keys()].sort());
const record = (page, name) => page.evaluate(async (n) => [...(await Module.page.files.get(n))], name);

async function waitForRecords(page, names) {
  await until(`records ${names}`, 5000, async () => ({ ok: JSON.stringify(await records(page)) === JSON.stringify(names) }));
}

test('two tabs saving different names keep both; each sees the other\'s without a reload', async () => {
  const ctx = await site.browser.newContext();
  const { page: a } = await site.open(ctx);
  await pressScript(a, 'small_program');
  await command(a, 's', 'first');
  await waitForRecords(a, ['first.tur']);
  const { page: b } = await site.open(ctx);
  await command(a, 's', 'fromA');
  await command(b, 'l', 'examples/palindrome');
  await command(b, 's', 'fromB');
  await waitForRecords(a, ['first.tur', 'fromA.tur', 'fromB.tur']);
  // B loads what A saved after B opened, and lists it.
  await until('fromA listed in B', 5000, async () => ({ ok: (await listed(b)).includes('fromA.tur') }));
  assert.equal(await command(b, 'l', 'fromA'), ' '.repeat(24), 'B loads fromA');
  await press(b, 'ArrowRight');
  await expectGolden(b, 'entry_defined');
  // The same name from both: the later save is the record, whole.
  await command(a, 's', 'same');
  await waitForRecords(b, ['first.tur', 'fromA.tur', 'fromB.tur', 'same.tur']);
  await command(b, 'l', 'examples/palindrome');
  await command(b, 's', 'same');
  await until('the later save', 5000, async () => ({ ok: Buffer.from(await record(a, 'same.tur')).equals(example('palindrome')) }));
  const { page: c } = await site.open(ctx);
  assert.deepEqual(await listed(c), ['first.tur', 'fromA.tur', 'fromB.tur', 'same.tur']);
  await ctx.close();
});

test('programs saved in the old directory store are there after the first load', async () => {
  const ctx = await site.browser.newContext();
  await ctx.route('**/leer.html', (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>leer</title>' }));
  const page = await ctx.newPage();
  await page.goto(`${site.url}leer.html`);
  // The layout Emscripten's IDBFS wrote for the directory /tmsim.
  await page.evaluate(async (bytes) => {
    const req = indexedDB.open('/tmsim', 21);
    req.onupgradeneeded = () => req.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
    const db = await new Promise((ok) => { req.onsuccess = () => ok(req.result); });
    const tx = db.transaction('FILE_DATA', 'readwrite');
    const store = tx.objectStore('FILE_DATA');
    store.put({ timestamp: new Date(), mode: 16877 }, '/tmsim');
    store.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array(bytes) }, '/tmsim/alt.tur');
    store.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array([49]) }, '/tmsim/notiz.txt');
    // Uploaded there under a name L could not find.
    store.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array([50]) }, '/tmsim/GROSS.TUR');
    store.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array([51]) }, '/tmsim/alt.TUR');
    await new Promise((ok) => { tx.oncomplete = ok; });
    db.close();
  }, [...example('palindrome')]);
  await page.goto(site.url);
  await waitForText(page, 'ENDE');
  assert.deepEqual(await listed(page), ['GROSS.tur', 'alt.tur', 'alt_2.tur']);
  assert.deepEqual(Buffer.from(await record(page, 'alt.tur')), example('palindrome'));
  assert.deepEqual(await record(page, 'GROSS.tur'), [50]);
  assert.deepEqual(await record(page, 'alt_2.tur'), [51]);
  await until('the old store gone', 5000, async () => ({
    ok: !(await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name))).includes('/tmsim'),
  }));
  await command(page, 'l', 'alt');
  await waitForText(page, '"A"');
  // Taken over once: a file deleted afterwards does not come back.
  page.once('dialog', (d) => d.accept());
  await page.selectOption('#files', 'alt.tur');
  await page.click('#remove');
  await waitForRecords(page, ['GROSS.tur', 'alt_2.tur']);
  await page.reload();
  await waitForText(page, 'ENDE');
  assert.deepEqual(await listed(page), ['GROSS.tur', 'alt_2.tur']);
  await ctx.close();
});

test('uploads: names L can type, a size limit, asked before a file is replaced', async () => {
  const { ctx, page } = await site.open();
  const upload = (name, buffer) => page.setInputFiles('#upload-file', { name, mimeType: 'application/octet-stream', buffer });
  const status = () => page.textContent('#status');
  const NAMES = [
    { file: 'X.TUR', name: 'X' },
    { file: 'klein.Tur', name: 'klein' },
    { file: 'Größe €1 ☺.tur', name: 'Größe _1 _' },
    { file: '..versteckt', name: 'versteckt' },
  ];
  for (const c of NAMES) {
    await upload(c.file, example('palindrome'));
    await until(`${c.file} uploaded`, 5000, async () => ({ ok: (await status()).includes(`„${c.name}“`) }));
    assert.equal(await selected(page), `${c.name}.tur`, `${c.file} selected`);
    await press(page, 'n', 'j');
    await command(page, 'l', c.name);
    await waitForText(page, '"A"');
  }
  await waitForRecords(page, NAMES.map((c) => `${c.name}.tur`).sort());
  await upload('gross.tur', Buffer.alloc(1024 * 1024 + 1, 32));
  await until('refused', 5000, async () => ({ ok: (await status()).includes('zu groß') }));
  assert.ok(!(await listed(page)).includes('gross.tur'));
  // The same name again: no means the file stays, yes replaces it.
  for (const [answer, bytes] of [['dismiss', example('palindrome')], ['accept', example('anbn')]]) {
    let asked = '';
    page.once('dialog', (d) => { asked = d.message(); d[answer](); });
    await upload('X.tur', example('anbn'));
    await until('the question', 5000, async () => ({ ok: asked !== '' }));
    assert.match(asked, /„X\.tur“ gibt es schon\. Ersetzen\?/);
    await until(`X.tur after ${answer}`, 5000, async () => ({ ok: Buffer.from(await record(page, 'X.tur')).equals(bytes) }));
  }
  await ctx.close();
});

// By name, or by content under a .tur name: each refused with its reason,
// and another simulator's machine with the way to convert it.
const REFUSED = [
  { file: 'notes.txt', bytes: '0 * * r 0\n', says: /Regelzeilen.*„tmsim import notes\.txt“/ },
  { file: 'inc.yaml', bytes: 'input: 1011\n', says: /turingmachine\.io.*„tmsim import inc\.yaml“/ },
  { file: 'M.YML', bytes: 'table:\n', says: /YAML.*„tmsim import M\.YML“/ },
  { file: 'automat.jff', bytes: '<?xml version="1.0"?><structure>', says: /JFLAP.*„tmsim import automat\.jff“/ },
  { file: 'bild.png', bytes: '\x89PNG', says: /keine \.tur-Datei, sondern eine \.png-Datei: nicht hochgeladen\.$/ },
  { file: 'jflap.tur', bytes: '<structure type="turing">', says: /JFLAP/ },
  { file: 'yaml.tur', bytes: 'blank: " "\nstart state: a\n', says: /YAML/ },
  { file: 'binär.tur', bytes: 'Alphabet\0\0', says: /Binärdaten: nicht hochgeladen\.$/ },
];
test('uploads that are no .tur are refused, and the status says why', async () => {
  const { ctx, page } = await site.open();
  for (const c of REFUSED) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.setInputFiles('#upload-file', { name: c.file, mimeType: 'application/octet-stream', buffer: Buffer.from(c.bytes, 'latin1') });
    await until(`${c.file} refused`, 5000, async () => ({ ok: /keine \.tur-Datei/.test(await page.textContent('#status')) }));
    const said = await page.textContent('#status');
    assert.match(said, c.says, c.file);
    assert.ok(said.startsWith(`„${c.file}“ ist keine .tur-Datei`), said);
  }
  assert.deepEqual(await listed(page), []);
  assert.deepEqual(await records(page), []);
  await ctx.close();
});

test('the list: the file just saved is selected; rename and delete ask first', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await command(page, 's', 'eins');
  await command(page, 's', 'zwei');
  assert.equal(await selected(page), 'zwei.tur');
  await page.selectOption('#files', 'eins.tur');
  page.once('dialog', (d) => d.accept('drei'));
  await page.click('#rename');
  await waitForRecords(page, ['drei.tur', 'zwei.tur']);
  assert.deepEqual(await listed(page), ['drei.tur', 'zwei.tur']);
  assert.equal(await selected(page), 'drei.tur');
  // Renaming onto an existing name asks again; no leaves both.
  page.once('dialog', (d) => {
    page.once('dialog', (again) => { assert.match(again.message(), /Ersetzen/); again.dismiss(); });
    d.accept('zwei');
  });
  await page.click('#rename');
  await until('both still there', 5000, async () => ({ ok: (await listed(page)).length === 2 }));
  page.once('dialog', (d) => d.dismiss());
  await page.click('#remove');
  assert.deepEqual(await listed(page), ['drei.tur', 'zwei.tur']);
  page.once('dialog', (d) => d.accept());
  await page.click('#remove');
  await waitForRecords(page, ['zwei.tur']);
  assert.equal(await command(page, 'l', 'drei'), 'Laden fehlgeschlagen'.padEnd(24));
  await ctx.close();
});

test('a store operation that hangs holds up no other name and says so after 5 s', async () => {
  const { ctx, page } = await site.open();
  await page.evaluate(() => {
    const files = Module.page.files;
    const write = files.write.bind(files);
    files.write = (store, key, value) => (key === 'haengt.tur' ? new Promise(() => {}) : write(store, key, value));
  });
  await pressScript(page, 'small_program');
  await command(page, 's', 'haengt');
  await command(page, 's', 'weiter');
  await waitForRecords(page, ['weiter.tur']);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('„haengt.tur“ dauert länger'),
                             null, { timeout: 15000 });
  await ctx.close();
});

test('two saves of one name keep their order, however long the first takes', async () => {
  const { ctx, page } = await site.open();
  await page.evaluate(() => {
    const files = Module.page.files;
    const write = files.write.bind(files);
    let first = true;
    files.write = async (store, key, value) => {
      if (key === 'folge.tur' && first) {
        first = false;
        await new Promise((r) => setTimeout(r, 1000));
        await write(store, key, value);
        window.slowWritten = true;
        return;
      }
      return write(store, key, value);
    };
  });
  await pressScript(page, 'small_program');
  await command(page, 's', 'folge');
  await command(page, 'l', 'examples/palindrome');
  await command(page, 's', 'folge');
  await page.waitForFunction(() => window.slowWritten && Module.page.files.pending.size === 0);
  assert.deepEqual(Buffer.from(await record(page, 'folge.tur')), example('palindrome'));
  await ctx.close();
});

test('an example loads in one click, says what it does, and asks before it replaces unsaved work', async () => {
  const { ctx, page } = await site.open();
  const names = await listed(page, 'examples');
  const about = await page.evaluate(async (n) => {
    const { about } = await import('./examples.js');
    return n.map(about);
  }, names);
  assert.deepEqual(names.filter((n, i) => about[i] === ''), [], 'an example without its line');
  await page.click('#examples option[value="palindrome.tur"]');
  await waitForText(page, '"A"');
  assert.match(await page.textContent('#example-about'), /^palindrome: prüft/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await expectGolden(page, 'open_palindrome');
  // Unsaved work: asked, and no keeps it.
  await press(page, 'Delete');
  await until('the change noticed', 5000, async () => ({ ok: await page.evaluate(() => Module.page.isChanged()) }));
  const before = await readScreen(page);
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); d.dismiss(); });
  await page.click('#examples option[value="anbn.tur"]');
  await until('the question', 5000, async () => ({ ok: asked !== '' }));
  assert.match(asked, /nicht gespeichert\. Trotzdem „examples\/anbn“ laden\?/);
  assert.equal(await readScreen(page), before);
  // Not while a question waits on the prompt line.
  await page.focus('#screen');
  await press(page, 'l');
  await waitForText(page, 'Wirklich laden?');
  await page.click('#examples option[value="anbn.tur"]');
  await until('refused', 5000, async () => ({ ok: /Erst zurück in den Editor/.test(await page.textContent('#status')) }));
  await ctx.close();
});

test('the examples are listed and download byte for byte', async () => {
  const { ctx, page } = await site.open();
  const names = await listed(page, 'examples');
  assert.ok(names.includes('palindrome.tur') && names.includes('anbn.tur'), names.join(' '));
  await page.selectOption('#examples', 'palindrome.tur');
  assert.match(await page.textContent('#status'), /„examples\/palindrome“/);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-example')]);
  assert.equal(download.suggestedFilename(), 'palindrome.tur');
  assert.deepEqual(readFileSync(await download.path()), example('palindrome'));
  await ctx.close();
});
