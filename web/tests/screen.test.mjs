// The editor's screens and keys in the page: the start screen, the arrows,
// entering a small program, the tape editor, the end and a new start.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { pressScript, expectGolden, launch, press, readGolden, readScreen, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

// A budget a loaded machine keeps; make bench-web measures the figure.
test('the start screen is there within a few seconds of the load', async () => {
  const { ctx, page } = await site.open();
  await expectGolden(page, 'start');
  const ms = await page.evaluate(() => Module.page.firstPaint);
  assert.ok(ms < 5000, `first screen after ${ms} ms`);
  await ctx.close();
});

test('arrows move the highlight as in the terminal', async () => {
  const { ctx, page } = await site.open();
  await press(page, 'ArrowDown', 'ArrowRight');
  await expectGolden(page, 'start_cursor_1_1');
  await press(page, 'ArrowUp', 'ArrowUp');
  await expectGolden(page, 'start_cursor_header_1');
  await ctx.close();
});

test('a small program entered by keys', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await ctx.close();
});

test('Tab edits the tape and keeps the focus on the screen', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'tape_typing');
  await expectGolden(page, 'tape_e2e_typing');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await ctx.close();
});

// What a keydown becomes for the program: a character, or 0 + scan code
// (written as [0, scan]); null leaves the key to the browser.
const KEY_CASES = [
  { name: 'letter', ev: { key: 'r', code: 'KeyR' }, want: 'r' },
  { name: 'capital', ev: { key: 'R', code: 'KeyR', shiftKey: true }, want: 'R' },
  { name: 'umlaut', ev: { key: 'ä', code: 'Quote' }, want: 'ä' },
  { name: 'AltGr character', ev: { key: '@', code: 'KeyQ', ctrlKey: true, altKey: true }, want: '@' },
  { name: 'Enter', ev: { key: 'Enter', code: 'Enter' }, want: 13 },
  { name: 'Backspace', ev: { key: 'Backspace', code: 'Backspace' }, want: 8 },
  { name: 'Tab', ev: { key: 'Tab', code: 'Tab' }, want: 9 },
  { name: 'Esc', ev: { key: 'Escape', code: 'Escape' }, want: 27 },
  { name: 'Shift-Tab', ev: { key: 'Tab', code: 'Tab', shiftKey: true }, want: [0, 15] },
  { name: 'up', ev: { key: 'ArrowUp', code: 'ArrowUp' }, want: [0, 72] },
  { name: 'left', ev: { key: 'ArrowLeft', code: 'ArrowLeft' }, want: [0, 75] },
  { name: 'right', ev: { key: 'ArrowRight', code: 'ArrowRight' }, want: [0, 77] },
  { name: 'down', ev: { key: 'ArrowDown', code: 'ArrowDown' }, want: [0, 80] },
  { name: 'PgUp', ev: { key: 'PageUp', code: 'PageUp' }, want: [0, 73] },
  { name: 'PgDn', ev: { key: 'PageDown', code: 'PageDown' }, want: [0, 81] },
  { name: 'Home', ev: { key: 'Home', code: 'Home' }, want: [0, 71] },
  { name: 'End', ev: { key: 'End', code: 'End' }, want: [0, 79] },
  { name: 'Insert', ev: { key: 'Insert', code: 'Insert' }, want: [0, 82] },
  { name: 'Del', ev: { key: 'Delete', code: 'Delete' }, want: [0, 83] },
  { name: 'F1', ev: { key: 'F1', code: 'F1' }, want: [0, 59] },
  { name: 'F10', ev: { key: 'F10', code: 'F10' }, want: [0, 68] },
  { name: 'Alt+Q', ev: { key: 'q', code: 'KeyQ', altKey: true }, want: [0, 16] },
  { name: 'Alt+P', ev: { key: 'p', code: 'KeyP', altKey: true }, want: [0, 25] },
  { name: 'Alt+A', ev: { key: 'a', code: 'KeyA', altKey: true }, want: [0, 30] },
  { name: 'Alt+L', ev: { key: 'l', code: 'KeyL', altKey: true }, want: [0, 38] },
  { name: 'Alt+Z by place (Y on a German keyboard)', ev: { key: 'y', code: 'KeyZ', altKey: true }, want: [0, 44] },
  { name: 'Alt+M', ev: { key: 'm', code: 'KeyM', altKey: true }, want: [0, 50] },
  { name: 'Alt+1', ev: { key: '1', code: 'Digit1', altKey: true }, want: [0, 120] },
  { name: 'Alt+0', ev: { key: '0', code: 'Digit0', altKey: true }, want: [0, 129] },
  { name: 'Ctrl+R stays the browser\'s', ev: { key: 'r', code: 'KeyR', ctrlKey: true }, want: null },
  { name: 'lone Shift', ev: { key: 'Shift', code: 'ShiftLeft', shiftKey: true }, want: null },
  { name: 'dead key', ev: { key: 'Dead', code: 'Equal' }, want: null },
];

test('keys map to the PC codes the terminal program gets', async () => {
  const { ctx, page } = await site.open();
  const got = await page.evaluate((cases) => cases.map((c) => {
    const k = pageKeyFor({ shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...c.ev });
    if (k === null) return null;
    return k >= PAGE_EXTENDED ? [0, k - PAGE_EXTENDED] : String.fromCodePoint(k);
  }), KEY_CASES);
  KEY_CASES.forEach((c, i) => {
    const want = typeof c.want === 'number' ? String.fromCodePoint(c.want) : c.want;
    assert.deepEqual(got[i], want, c.name);
  });
  await ctx.close();
});

test('Esc ends the program; the last screen stays and a new start keeps the files', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'small_program');
  await expectGolden(page, 'entry_defined');
  await press(page, 's', 'j');
  await type(page, 'behalten');
  await press(page, 'Enter');
  await until('the save', 5000, async () => ({ ok: !(await readScreen(page)).split('\n')[9].includes('Dateiname') }));
  await press(page, 'Escape');
  await page.waitForSelector('#ended:not([hidden])', { timeout: 5000 });
  assert.match(await page.textContent('#ended'), /Das Programm wurde beendet\./);
  assert.equal(await readScreen(page), readGolden('entry_defined'));
  // Keys after the end do nothing to the screen.
  await press(page, 'ArrowDown');
  assert.equal(await readScreen(page), readGolden('entry_defined'));
  await page.click('#restart');
  await expectGolden(page, 'start');
  assert.equal(await page.isHidden('#ended'), true);
  await press(page, 'ArrowRight', 'l', 'j');
  await type(page, 'behalten');
  await press(page, 'Enter');
  await expectGolden(page, 'entry_defined');
  await ctx.close();
});

test('waiting for a key, the program does nothing at all', async () => {
  const { ctx, page } = await site.open();
  // The first screen is painted just before the program asks for a key.
  await page.waitForFunction(() => Module.page.wakeUp !== null);
  const calls = await page.evaluate(async () => {
    const p = Module.page;
    let count = 0;
    for (const name of ['takeKey', 'paint', 'yieldToBrowser', 'keyReady']) {
      const original = p[name].bind(p);
      p[name] = (...args) => { count++; return original(...args); };
    }
    await new Promise((r) => setTimeout(r, 500));
    return count;
  });
  assert.equal(calls, 0);
  await ctx.close();
});

test('the text cursor is where the program puts it', async () => {
  const { ctx, page } = await site.open();
  const cursorAt = () => page.evaluate(() => {
    const rows = [...document.querySelectorAll('#screen > div')];
    const cursor = document.querySelector('#screen .cursor');
    const row = rows.indexOf(cursor.parentElement);
    const before = [...cursor.parentElement.children].slice(0, [...cursor.parentElement.children].indexOf(cursor));
    return { col: before.reduce((n, s) => n + [...s.textContent].length, 0) + 1, row: row + 1 };
  });
  await press(page, 's', 'j');
  await waitForText(page, 'Dateiname: ');
  assert.deepEqual(await cursorAt(), { col: 68, row: 10 });
  await type(page, 'ab');
  await until('the cursor past "ab"', 5000, async () => ({ ok: (await cursorAt()).col === 70 }));
  assert.equal(await page.locator('#screen .cursor').count(), 1);
  await ctx.close();
});
