// The site without a network: after one visit the page opens from the
// service worker's cache, with every program saved in the browser.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileCommand, launch, pressScript, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

test('reloaded offline, the page opens, loads a program saved before and draws its diagram', async () => {
  const ctx = await site.browser.newContext();
  const { page } = await site.open(ctx);
  await pressScript(page, 'small_program');
  assert.equal(await fileCommand(page, 's', 'offline'), ' '.repeat(24));
  await until('the record stored', 5000, async () => ({
    ok: await page.evaluate(async () => (await Module.page.files.all()).has('offline.tur')),
  }));
  const cached = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith('tmsim-')));
    return (await cache.keys()).map((r) => new URL(r.url).pathname);
  });
  for (const file of ['/', '/tmsim.wasm', '/tmsim.js', '/page.js', '/DejaVuSansMono.ttf']) assert.ok(cached.includes(file), `${file} in ${cached}`);
  assert.ok(!cached.includes('/viz.js'), 'the diagram\'s code only once used');
  // The diagram, shown in this first visit: its code kept from then on.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await page.click('#diagram-toggle');
  await page.waitForSelector('#diagram svg', { state: 'attached' });
  await until('viz.js kept', 5000, async () => ({
    ok: await page.evaluate(async () => (await caches.match('viz.js')) !== undefined),
  }));
  await ctx.setOffline(true);
  await page.reload();
  await waitForText(page, 'ENDE');
  assert.deepEqual(await page.evaluate(() => [...document.getElementById('files').options].map((o) => o.value)), ['offline.tur']);
  assert.equal(await fileCommand(page, 'l', 'offline'), ' '.repeat(24));
  await waitForText(page, '"1"');
  await page.waitForSelector('#diagram svg g.node title', { state: 'attached' });
  await ctx.close();
  // Without that visit, offline is offline: the test's network is really cut.
  const fresh = await site.browser.newContext({ offline: true });
  await assert.rejects((await fresh.newPage()).goto(site.url), /ERR_INTERNET_DISCONNECTED/);
  await fresh.close();
});
