// The controls around the screen: copying the screen and the table, pasting at
// a prompt, the key bar and the device keyboard of a phone, the share link.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createDeflateRaw } from 'node:zlib';
import { after, before, test } from 'node:test';
import { SOURCE_DIR, expectGolden, keysTaken, launch, press, pressScript, readGolden, readScreen, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const example = (name) => readFileSync(join(SOURCE_DIR, 'examples', `${name}.tur`));
const writerOutput = (page) => page.evaluate(() => {
  Module._tmsim_web_changed();
  const at = Module._tmsim_web_text();
  return [...Module.HEAPU8.slice(at, at + Module._tmsim_web_text_size())];
});

async function load(page, name) {
  await press(page, 'l', 'j');
  for (const ch of name) await press(page, ch);
  await press(page, 'Enter');
}

test('copy the screen and the table: to the clipboard, or selected in a box without one', async () => {
  const ctx = await site.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const { page } = await site.open(ctx);
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await page.click('#copy-screen');
  await until('copied', 5000, async () => ({ ok: /kopiert/.test(await page.textContent('#status')) }));
  const text = readGolden('entry_defined').split('--- inverse ---')[0].split('\n').slice(0, 25).map((l) => l.trimEnd());
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${text.join('\n')}\n`);
  await load(page, 'examples/palindrome');
  await waitForText(page, '"A"');
  await page.click('#copy-table');
  await until('copied', 5000, async () => ({ ok: /Tabelle kopiert/.test(await page.textContent('#status')) }));
  const table = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(table, await page.evaluate(() => Module.UTF8ToString(Module._tmsim_web_table())));
  assert.match(table.split('\n')[0], /A.*B/, 'the symbols across');
  assert.ok(table.split('\n').length > 5, table);
  // Without clipboard access (a page not served over https): the box.
  await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined }));
  await page.click('#copy-screen');
  await page.waitForSelector('#copybox:not([hidden])');
  const box = await page.evaluate(() => {
    const area = document.getElementById('copytext');
    return { value: area.value, selected: area.selectionEnd - area.selectionStart, focused: document.activeElement === area };
  });
  assert.equal(box.value.split('\n').length, 26);
  assert.equal(box.selected, box.value.length);
  assert.ok(box.focused);
  await ctx.close();
});

// Ctrl+V with the text on the clipboard.
async function paste(page, text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await press(page, 'Control+V');
}

test('paste at the name prompt types what the prompt takes; elsewhere it types nothing', async () => {
  const ctx = await site.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const { page } = await site.open(ctx);
  await paste(page, 'rs');
  await press(page, 'ArrowDown', 'ArrowRight');
  await expectGolden(page, 'start_cursor_1_1');
  await press(page, 'l', 'j');
  await waitForText(page, 'Dateiname: ');
  await paste(page, 'examples/\tpali€ndrome\n');
  await waitForText(page, 'Dateiname: examples/');
  await press(page, 'Enter');
  await waitForText(page, '"A"');
  await ctx.close();
});

test('paste after a click on the screen types at the prompt, and the name then loads', async () => {
  const ctx = await site.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const { page } = await site.open(ctx);
  await page.click('#screen', { position: { x: 200, y: 60 } });
  await press(page, 'l', 'j');
  await waitForText(page, 'Dateiname: ');
  await page.click('#screen', { position: { x: 300, y: 100 } });
  await paste(page, 'examples/palindrome');
  await waitForText(page, 'Dateiname: examples/pal');
  await press(page, 'Enter');
  await waitForText(page, '"A"');
  await ctx.close();
});

test('the key bar sends the keyboard\'s keys; the device keyboard types', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const { page } = await site.open(ctx);
  assert.ok(await page.isVisible('#keybar'));
  const tap = (label) => page.click(`#keybar button[aria-label="${label}"]`);
  await tap('↓');
  await tap('→');
  await expectGolden(page, 'start_cursor_1_1');
  await tap('↑');
  await tap('↑');
  await expectGolden(page, 'start_cursor_header_1');
  // The same screens by the keyboard, from a new page.
  const { page: keys } = await site.open(ctx);
  await press(keys, 'ArrowDown', 'ArrowRight', 'ArrowUp', 'ArrowUp');
  await expectGolden(keys, 'start_cursor_header_1');
  // A tap on the screen brings the device keyboard; its input becomes keys.
  await page.tap('#screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'device-keys');
  await tap('L');
  await tap('J');
  await waitForText(page, 'Dateiname: ');
  await page.keyboard.insertText('examples/palindromex');
  await waitForText(page, 'Dateiname: examples/');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await waitForText(page, '"A"');
  await ctx.close();
});

// Each key of the bar where it does something, against the keyboard's key
// from the same screen.
const BAR_KEYS = [
  { bar: 'Tab', key: 'Tab' },
  { bar: 'Enter', key: 'Enter' },
  { bar: 'Bild↓', key: 'PageDown', before: ['Tab'] },
  { bar: 'Bild↑', key: 'PageUp', before: ['Tab', 'PageDown', 'PageDown'] },
  { bar: 'Entf', key: 'Delete', script: 'small_program' },
  { bar: 'R', key: 'r', script: 'small_program' },
  { bar: 'Leer', key: ' ', script: 'run_program', before: ['r'] },
  { bar: 'S', key: 's' },
  { bar: 'J', key: 'j', before: ['s'] },
  { bar: 'N', key: 'n' },
  { bar: 'Z', key: 'z' },
  { bar: 'Esc', key: 'Escape' },
];

test('every key of the key bar gives the screen its keyboard key gives', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  for (const c of BAR_KEYS) {
    const what = `${c.bar} after ${[c.script, ...(c.before ?? [])].filter(Boolean).join(' ') || 'the start'}`;
    const [{ page: bar }, { page: keys }] = [await site.open(ctx), await site.open(ctx)];
    for (const page of [bar, keys]) {
      if (c.script) await pressScript(page, c.script);
      await press(page, ...(c.before ?? []));
    }
    // Compared once each page has taken its keys: two screens on their way can match too.
    await Promise.all([keysTaken(bar), keysTaken(keys)]);
    const start = await readScreen(keys);
    assert.equal(await readScreen(bar), start, `the same screen before ${what}`);
    await press(keys, c.key);
    await keysTaken(keys);
    const ended = c.key === 'Escape';
    const want = await readScreen(keys);
    assert.ok(ended ? await keys.isVisible('#ended') : want !== start, `${what} by the keyboard`);
    await bar.click(`#keybar button[aria-label="${{ Esc: 'Esc', Leer: 'Leertaste' }[c.bar] ?? c.bar}"]`);
    await keysTaken(bar);
    assert.equal(await readScreen(bar), want, `${what} by the key bar`);
    assert.equal(await bar.isVisible('#ended'), ended, `${what}: ended`);
    await bar.close();
    await keys.close();
  }
  await ctx.close();
});

test('a share link gives the same machine byte for byte; a damaged one gives a message', async () => {
  const ctx = await site.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const { page } = await site.open(ctx);
  await load(page, 'examples/palindrome');
  await waitForText(page, '"A"');
  const before = await writerOutput(page);
  await page.click('#share');
  await until('the link', 5000, async () => ({ ok: /Link kopiert/.test(await page.textContent('#status')) }));
  const link = await page.evaluate(() => location.href);
  assert.match(link, /#tur1:[A-Za-z0-9_-]+$/);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  const other = await site.browser.newContext();
  const opened = await other.newPage();
  await opened.goto(link);
  await waitForText(opened, 'ENDE');
  await opened.waitForSelector('#offer:not([hidden])');
  await opened.fill('#offer-name', 'Von der Lehrerin');
  await opened.click('#offer-yes');
  await waitForText(opened, '"A"');
  assert.deepEqual(await writerOutput(opened), before);
  assert.deepEqual(Buffer.from(before), example('palindrome'));
  assert.deepEqual(await opened.evaluate(() => [...document.getElementById('files').options].map((o) => o.value)), ['Von der Lehrerin.tur']);
  assert.equal(await opened.evaluate(() => location.hash), '');
  // Damaged, or more than 64 KB once unpacked.
  const huge = await opened.evaluate(async () => {
    const packed = new Uint8Array(await new Response(new Blob([new Uint8Array(70000).fill(32)]).stream()
      .pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
    return toBase64url(packed);
  });
  for (const hash of ['#tur1:ab!c', '#tur1:AAAA', `#tur1:${huge}`]) {
    const p = await other.newPage();
    await p.goto(`${site.url}${hash}`);
    await p.waitForFunction(() => document.getElementById('status').textContent.includes('beschädigt'), null, { timeout: 10000 });
    assert.equal(await p.isHidden('#offer'), true, hash);
    await p.close();
  }
  await other.close();
  await ctx.close();
});

// 64 MB of blanks deflate to 64 KB; the link would unpack to a thousand times
// the limit. Fed a slice at a time, the stream stops a few KB in.
test('a link that unpacks far past 64 KB is refused after a few KB of it', async () => {
  const deflate = createDeflateRaw({ level: 9 });
  const packed = [];
  deflate.on('data', (c) => packed.push(c));
  const blanks = Buffer.alloc(1 << 20, 32);
  for (let i = 0; i < 64; i++) deflate.write(blanks);
  await new Promise((r) => deflate.end(r));
  const ctx = await site.browser.newContext();
  await ctx.addInitScript(() => {
    const Real = DecompressionStream;
    window.fed = 0;
    window.DecompressionStream = class {
      constructor(format) {
        const real = new Real(format);
        const writer = real.writable.getWriter();
        this.readable = real.readable;
        this.writable = new WritableStream({
          write: (chunk) => { window.fed += chunk.length; return writer.write(chunk); },
          close: () => writer.close(),
          abort: (why) => writer.abort(why),
        });
      }
    };
  });
  const page = await ctx.newPage();
  await page.goto(`${site.url}#tur1:${Buffer.concat(packed).toString('base64url')}`);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('beschädigt'), null, { timeout: 10000 });
  const fed = await page.evaluate(() => window.fed);
  assert.ok(fed > 0 && fed <= 8 * 1024, `${fed} of ${Buffer.concat(packed).length} packed bytes inflated`);
  assert.equal(await page.isHidden('#offer'), true);
  await ctx.close();
});
