// The page around the screen: the grid fits the window it gets, A+ and A-
// step from there, and the keyboard can leave the screen and come back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { expectGolden, launch, press, readGolden, readScreen } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const gridBox = (page) => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  const row = document.querySelector('#screen > div').getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, rowWidth: row.width, fontSize: parseFloat(getComputedStyle(document.getElementById('screen')).fontSize) };
});

// 200 % zoom is a 1280 x 800 window at a device scale of 2: 640 x 400 CSS pixels.
const VIEWPORTS = [
  { name: 'netbook 1024 x 600', viewport: { width: 1024, height: 600 } },
  { name: '200 % zoom', viewport: { width: 640, height: 400 }, deviceScaleFactor: 2 },
  { name: 'phone 390 x 844', viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  { name: 'wide 1920 x 1080', viewport: { width: 1920, height: 1080 } },
];

for (const v of VIEWPORTS) {
  test(`the whole grid in view by default: ${v.name}`, async () => {
    const { viewport, ...rest } = v;
    const ctx = await site.browser.newContext({ viewport, ...rest });
    const { page } = await site.open(ctx);
    await expectGolden(page, 'start');
    await page.evaluate(() => document.fonts.load('16px "tmsim mono"'));
    const box = await gridBox(page);
    assert.ok(box.left >= 0 && box.top >= 0, JSON.stringify(box));
    assert.ok(box.right <= viewport.width && box.bottom <= viewport.height, `${JSON.stringify(box)} in ${JSON.stringify(viewport)}`);
    // Filling it: a larger font would not fit.
    assert.ok(box.right - box.left > viewport.width * 0.9 || box.bottom - box.top > viewport.height * 0.8, JSON.stringify(box));
    assert.ok(box.rowWidth <= box.right - box.left, 'no column cut');
    await ctx.close();
  });
}

// On a laptop's window the files, examples and tools stand beside the screen,
// each in view without scrolling; on a netbook they go below it.
test('every control in view at 1280 x 800, beside the screen; below it at 1024 x 600', async () => {
  for (const [width, height, beside] of [[1280, 800, true], [1024, 600, false]]) {
    const ctx = await site.browser.newContext({ viewport: { width, height } });
    const { page } = await site.open(ctx);
    await page.evaluate(() => document.fonts.load('16px "tmsim mono"'));
    const boxes = await page.evaluate(() => [...document.querySelectorAll('button, select, input:not([type=file]), textarea')]
      .filter((e) => e.offsetParent !== null && e.id !== 'device-keys')
      .map((e) => ({ id: e.id, ...JSON.parse(JSON.stringify(e.getBoundingClientRect())) })));
    assert.ok(boxes.some((b) => b.id === 'upload') && boxes.some((b) => b.id === 'examples'), JSON.stringify(boxes));
    const screen = await gridBox(page);
    const outside = boxes.filter((b) => b.left < 0 || b.top < 0 || b.right > width || b.bottom > height);
    if (beside) {
      assert.deepEqual(outside.map((b) => b.id), [], `${width} x ${height}`);
      assert.ok(boxes.find((b) => b.id === 'upload').left >= screen.right, 'the files beside the screen');
    } else {
      assert.ok(boxes.find((b) => b.id === 'upload').top >= screen.bottom, 'the files below the screen');
    }
    await ctx.close();
  }
});

const PHONE = { isMobile: true, hasTouch: true };
const pageWidth = (page) => page.evaluate(() => document.documentElement.scrollWidth);
const inView = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight;
}, selector);

test('a phone held sideways: the key bar at the edge, the whole grid at 11 px or more', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 844, height: 390 }, ...PHONE });
  const { page } = await site.open(ctx);
  await page.evaluate(() => document.fonts.load('16px "tmsim mono"'));
  const box = await gridBox(page);
  assert.ok(box.fontSize >= 11, `font ${box.fontSize} px`);
  assert.ok(await inView(page, '#screen'), JSON.stringify(box));
  const bar = await page.evaluate(() => JSON.parse(JSON.stringify(document.getElementById('keybar').getBoundingClientRect())));
  assert.ok(bar.left >= box.right && bar.right <= 844 && bar.bottom <= 390, `key bar ${JSON.stringify(bar)} beside ${JSON.stringify(box)}`);
  await ctx.close();
});

test('a phone held upright: the magnifier makes the grid legible and follows the cursor; A+ never widens the page', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 390, height: 844 }, ...PHONE });
  const { page } = await site.open(ctx);
  await page.evaluate(() => document.fonts.load('16px "tmsim mono"'));
  await page.click('#zoom');
  assert.equal(await page.getAttribute('#zoom', 'aria-pressed'), 'true');
  assert.ok((await gridBox(page)).fontSize >= 11);
  for (let i = 0; i < 4; i++) {
    await press(page, 'ArrowRight');
    await page.waitForFunction(() => Module.page.wakeUp !== null);
    assert.ok(await inView(page, '#screen .f0.b7'), `the highlight in view after ${i + 1} x Right`);
  }
  await press(page, 's', 'j');
  await page.waitForFunction(() => document.getElementById('screen').textContent.includes('Dateiname'));
  await page.waitForFunction(() => Module.page.wakeUp !== null);
  assert.ok(await inView(page, '#screen .cursor'), 'the prompt line in view');
  await press(page, 'Escape');
  for (let i = 0; i < 4; i++) await page.click('#larger');
  assert.equal(await pageWidth(page), 390);
  await page.click('#zoom');
  assert.ok((await gridBox(page)).fontSize < 11, 'the whole grid again');
  await ctx.close();
});

test('A+ and A- step the font size; above the fitting size the page scrolls', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 1024, height: 600 } });
  const { page } = await site.open(ctx);
  const fitting = (await gridBox(page)).fontSize;
  await page.click('#larger');
  await page.click('#larger');
  const larger = await gridBox(page);
  assert.equal(larger.fontSize, fitting + 2);
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight));
  await page.click('#smaller');
  await page.click('#smaller');
  await page.click('#smaller');
  assert.equal((await gridBox(page)).fontSize, fitting - 1);
  // The buttons give the keys back to the program.
  await press(page, 'ArrowDown', 'ArrowRight');
  await expectGolden(page, 'start_cursor_1_1');
  await ctx.close();
});

test('Ctrl+. leaves the screen for the controls; Tab moves among them; a click on the screen brings the keys back', async () => {
  const { ctx, page } = await site.open();
  await page.setInputFiles('#upload-file', [
    { name: 'a.tur', mimeType: 'text/plain', buffer: Buffer.from('x') },
    { name: 'b.tur', mimeType: 'text/plain', buffer: Buffer.from('y') },
  ]);
  await page.waitForFunction(() => document.getElementById('files').options.length === 2);
  await page.focus('#screen');
  await press(page, 'Control+.');
  const focused = () => page.evaluate(() => document.activeElement.id);
  assert.equal(await focused(), 'smaller');
  await press(page, 'Tab');
  assert.equal(await focused(), 'larger');
  await press(page, 'Shift+Tab');
  assert.equal(await focused(), 'smaller');
  // Every control is one Tab after another, the screen never among them: it
  // would take the next Tab.
  const walked = [];
  for (let i = 0; i < 12; i++) {
    walked.push(await focused());
    await press(page, 'Tab');
  }
  assert.deepEqual(walked, ['smaller', 'larger', 'copy-screen', 'copy-table', 'share', 'explore', 'upload', 'files',
                            'download', 'rename', 'remove', 'examples']);
  // Shift-Tab from the first control is the way back by the keyboard.
  await page.focus('#smaller');
  await press(page, 'Shift+Tab');
  assert.equal(await focused(), 'screen');
  // The list's arrows move the list, not the table cursor.
  await page.focus('#files');
  await page.selectOption('#files', 'a.tur');
  await press(page, 'ArrowDown');
  assert.equal(await page.evaluate(() => document.getElementById('files').value), 'b.tur');
  assert.equal(await readScreen(page), readGolden('start'), 'the program got none of these keys');
  await page.click('#screen');
  await press(page, 'ArrowDown', 'ArrowRight');
  await expectGolden(page, 'start_cursor_1_1');
  await ctx.close();
});

test('Tab with the focus on the page itself goes to the first control, not to the program', async () => {
  const { ctx, page } = await site.open();
  await page.evaluate(() => document.activeElement.blur());
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  await press(page, 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'smaller');
  assert.equal(await readScreen(page), readGolden('start'), 'the program got no Tab');
  await ctx.close();
});

test('a placeholder while loading, and a message when the program cannot load', async () => {
  const ctx = await site.browser.newContext();
  await ctx.route('**/tmsim.wasm', (r) => r.abort());
  const page = await ctx.newPage();
  await page.goto(site.url);
  await page.waitForFunction(() => document.getElementById('loading')?.textContent.includes('nicht geladen'), null, { timeout: 10000 });
  assert.match(await page.textContent('#status'), /tmsim konnte nicht geladen werden/);
  await ctx.close();
  // Without the page's own script there is no status line to speak of; the placeholder says it.
  const noScript = await site.browser.newContext();
  await noScript.route('**/page.js', (r) => r.abort());
  const p1 = await noScript.newPage();
  await p1.goto(site.url);
  await p1.waitForFunction(() => document.getElementById('loading')?.textContent.includes('nicht geladen werden (page.js)'), null, { timeout: 10000 });
  await noScript.close();
  // Slowly served, the page says it is loading.
  const slow = await site.browser.newContext();
  let release;
  const held = new Promise((r) => { release = r; });
  await slow.route('**/tmsim.wasm', async (r) => { await held; await r.continue(); });
  const p2 = await slow.newPage();
  await p2.goto(site.url);
  assert.equal(await p2.textContent('#loading'), 'tmsim lädt …');
  release();
  await p2.waitForFunction(() => document.getElementById('loading') === null);
  await slow.close();
});
