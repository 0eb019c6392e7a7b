// Unsaved work: the page asks before it is dropped (closing, reloading, a new
// start) and offers it back after a reload or a new start.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { expectGolden, fileCommand, launch, press, pressScript, readScreen, sessionKept, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });


const save = (page, name) => fileCommand(page, 's', name);

// Whether closing the page now asks first (the beforeunload question).
async function asksOnClose(page) {
  let asked = false;
  page.on('dialog', (d) => { asked ||= d.type() === 'beforeunload'; d.accept(); });
  await page.close({ runBeforeUnload: true });
  await until('the close', 5000, async () => ({ ok: page.isClosed() }));
  return asked;
}

test('closing asks only while the machine differs from the file saved or loaded', async () => {
  const cases = [
    { name: 'a fresh machine', keys: [], asks: false },
    { name: 'a changed machine', keys: ['small_program'], asks: true },
    { name: 'saved', keys: ['small_program'], save: 'gesichert', asks: false },
    { name: 'loaded', keys: ['small_program'], load: 'examples/palindrome', asks: false },
  ];
  for (const c of cases) {
    const { ctx, page } = await site.open();
    for (const script of c.keys) await pressScript(page, script);
    if (c.keys.length) await expectGolden(page, 'entry_defined');
    if (c.save) await save(page, c.save);
    if (c.load) {
      await press(page, 'l', 'j');
      await type(page, c.load);
      await press(page, 'Enter');
      await waitForText(page, '"A"');
    }
    assert.equal(await asksOnClose(page), c.asks, c.name);
    await ctx.close();
  }
});

test('a change after a save asks again; "Neu starten" asks too', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await save(page, 'erst');
  await press(page, 'Delete');
  await until('the change noticed', 5000, async () => ({ ok: await page.evaluate(() => Module.page.changed) }));
  await press(page, 'Escape');
  await page.waitForSelector('#ended:not([hidden])');
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); d.dismiss(); });
  await page.click('#restart');
  await until('the question', 5000, async () => ({ ok: asked !== '' }));
  assert.match(asked, /nicht gespeichert/);
  assert.equal(await page.isHidden('#ended'), false, 'no means no new start');
  page.once('dialog', (d) => d.accept());
  await page.click('#restart');
  await expectGolden(page, 'start');
  // The dropped machine is offered back.
  await page.waitForSelector('#restore:not([hidden])');
  await ctx.close();
});

test('after a reload the unsaved machine is offered back, and stays unsaved', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await sessionKept(page);
  page.on('dialog', (d) => d.accept());
  await page.reload();
  await expectGolden(page, 'start');
  assert.match(await page.textContent('#restore'), /Letzte Sitzung wiederherstellen\?/);
  await page.click('#restore-yes');
  await until('the machine back', 10000, async () => ({ ok: (await readScreen(page)).includes('"0"') }));
  await press(page, 'ArrowRight');
  await expectGolden(page, 'entry_defined');
  assert.equal(await page.isHidden('#restore'), true);
  assert.equal(await page.evaluate(() => Module.page.changed), true, 'restored work is still unsaved');
  assert.deepEqual(await page.evaluate(() => [...document.getElementById('files').options].map((o) => o.value)), []);
  // Declined, it is not offered again.
  await page.reload();
  await page.click('#restore-no');
  await press(page, 'ArrowDown', 'ArrowRight');
  await expectGolden(page, 'start_cursor_1_1');
  await page.evaluate(() => Module.page.sessionWrite);
  await page.reload();
  await expectGolden(page, 'start');
  assert.equal(await page.isHidden('#restore'), true);
  await ctx.close();
});

test('two tabs keep a session each: a reload gets its own back, a new tab the one a closed tab left', async () => {
  const ctx = await site.browser.newContext();
  const { page: a } = await site.open(ctx);
  await pressScript(a, 'small_program');
  await expectGolden(a, 'entry_defined');
  await sessionKept(a);
  // B, opened later, is offered nothing of A's, which is still open, and works on another machine: as a
  // new tab, and as a duplicate of A (which copies A's sessionStorage) whose locks answer late, as they
  // may on a loaded machine, after the page has read its records.
  const aId = await a.evaluate(() => sessionStorage.getItem('tmsim-tab'));
  const aKey = await a.evaluate(() => TAB.key);
  let b = null;
  for (const duplicate of [false, true]) {
    await b?.close();
    b = await ctx.newPage();
    if (duplicate) {
      await b.addInitScript((id) => {
        if (!sessionStorage.getItem('dup')) sessionStorage.setItem('tmsim-tab', id);
        sessionStorage.setItem('dup', '1');
        const request = LockManager.prototype.request;
        LockManager.prototype.request = function late(...args) {
          return new Promise((r) => setTimeout(r, 1000)).then(() => request.apply(this, args));
        };
      }, aId);
    }
    await b.goto(site.url);
    // The restore bar is decided before the program starts.
    await waitForText(b, 'ENDE');
    assert.notEqual(await b.evaluate(() => TAB.key), aKey, `B under a name of its own (duplicate: ${duplicate})`);
    assert.equal(await b.isHidden('#restore'), true, `B offered nothing (duplicate: ${duplicate})`);
  }
  await fileCommand(b, 'l', 'examples/palindrome');
  await press(b, 'Delete');
  await sessionKept(b);
  a.on('dialog', (d) => d.accept());
  await a.reload();
  await expectGolden(a, 'start');
  await a.click('#restore-yes');
  await until('A\'s own machine back', 10000, async () => ({ ok: (await readScreen(a)).includes('"0"') }));
  await press(a, 'ArrowRight');
  await expectGolden(a, 'entry_defined');
  // B closed with its work unsaved: a new tab offers it.
  const bKey = await b.evaluate(() => TAB.key);
  await b.close({ runBeforeUnload: false });
  // Closed is not yet let go: the browser frees B's lock when it gets to it.
  await until('B\'s lock let go', 5000, async () => ({
    ok: await a.evaluate(async (k) => !(await navigator.locks.query()).held.some((l) => l.name === `tmsim-${k}`), bKey),
  }));
  const { page: c } = await site.open(ctx);
  await c.waitForSelector('#restore:not([hidden])');
  await c.click('#restore-yes');
  await until('B\'s machine in C', 10000, async () => ({ ok: (await readScreen(c)).includes('"A"') }));
  // Taken over: the record B left goes, and C keeps the machine as its own.
  const sessions = () => c.evaluate(async () => {
    const tx = Module.page.files.db.transaction('meta');
    return (await new Promise((ok) => { tx.objectStore('meta').getAllKeys().onsuccess = (e) => ok(e.target.result); }))
      .filter((k) => k.startsWith('session')).sort();
  });
  const expected = [await a.evaluate(() => TAB.key), await c.evaluate(() => TAB.key)].sort();
  assert.ok(!expected.includes(bKey));
  await until('B\'s record gone, C\'s there', 5000, async () => ({ ok: JSON.stringify(await sessions()) === JSON.stringify(expected) }));
  await ctx.close();
});
