// Files in the page: saved programs outlive a reload, a .tur comes in from
// the user's disk and goes back out byte for byte as the writer makes it, and
// no name typed at L or S leaves the page's directory.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { SOURCE_DIR, fileCommand as command, pressScript, expectGolden, launch, press, readScreen, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const fixture = (name) => fileURLToPath(new URL(`fixtures/${name}`, import.meta.url));
const row = (screen, n) => screen.split('\n')[n - 1];


// The download list shows a file once it is in IndexedDB.
function waitForStored(page, file) {
  return page.waitForFunction((n) => [...document.getElementById('files').options].some((o) => o.value === n), file, { timeout: 5000 });
}

test('save, reload the page, load: the same machine', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await command(page, 's', 'märz');
  await waitForStored(page, 'märz.tur');
  await page.reload();
  await expectGolden(page, 'start');
  await command(page, 'l', 'märz');
  await press(page, 'ArrowRight');  // where the cursor was before the reload
  await expectGolden(page, 'entry_defined');
  await ctx.close();
});

test('upload a .tur, load it, save it under another name, download it', async () => {
  const { ctx, page } = await site.open();
  await page.setInputFiles('#upload-file', fixture('palindrome_lf.tur'));
  await waitForStored(page, 'palindrome_lf.tur');
  await command(page, 'l', 'palindrome_lf');
  await waitForText(page, '"A"');
  const loaded = await readScreen(page);
  await command(page, 's', 'kopie');
  await waitForStored(page, 'kopie.tur');
  await page.selectOption('#files', 'kopie.tur');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'kopie.tur');
  const bytes = readFileSync(await download.path());
  // The writer's own output for this machine: the example it was made from.
  assert.deepEqual(bytes, readFileSync(join(SOURCE_DIR, 'examples', 'palindrome.tur')));
  assert.equal(await readScreen(page), loaded);
  await ctx.close();
});

// Where a typed name ends up: a path in the page's file system, or nowhere.
const NAMES = [
  { typed: '../../outside', file: '/tmsim/outside.tur' },
  { typed: '/home/absolute', file: '/tmsim/home/absolute.tur', fails: true },
  { typed: '/absolute', file: '/tmsim/absolute.tur' },
  { typed: 'a/../../../b', file: '/tmsim/b.tur' },
  { typed: './here', file: '/tmsim/here.tur' },
  { typed: 'examples/mine', file: '/examples/mine.tur', fails: true },
];

// Every path of the page's file system outside the user's directory.
function everythingElse() {
  const FS = Module.FS;
  const paths = [];
  const walk = (dir) => {
    for (const name of FS.readdir(dir)) {
      const path = dir === '/' ? `/${name}` : `${dir}/${name}`;
      if (name === '.' || name === '..' || ['/tmsim', '/dev', '/proc'].includes(path)) continue;
      paths.push(path);
      if (FS.isDir(FS.stat(path).mode)) walk(path);
    }
  };
  walk('/');
  return paths.sort();
}

test('names with / or .. stay inside the directory', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  const before = await page.evaluate(everythingElse);
  for (const c of NAMES) {
    await command(page, 's', c.typed);
    const failed = row(await readScreen(page), 10).includes('Speichern fehlgeschlagen');
    assert.equal(failed, c.fails === true, `${c.typed}: failure message`);
    const exists = await page.evaluate((f) => Module.FS.analyzePath(f).exists, c.file);
    assert.equal(exists, !c.fails, `${c.typed}: ${c.file}`);
  }
  assert.deepEqual(await page.evaluate(everythingElse), before, 'nothing new outside the directory');
  // Loading goes through the same names: the one saved from ../../outside.
  await press(page, 'n', 'j');
  await until('the new program', 5000, async () => ({ ok: !row(await readScreen(page), 1).includes('"0"') }));
  await command(page, 'l', '../../../outside');
  await expectGolden(page, 'entry_defined');
  // The examples are there from the start, also named from above.
  await command(page, 'l', '/../examples/palindrome');
  await waitForText(page, '"A"');
  await ctx.close();
});
