// The run explorer in the page: web/explore.js's button opens it on the
// machine being edited, with the same screens as in the terminal; its key
// buttons move it, and leaving it gives the editor back unchanged.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { expectGolden, keysTaken, launch, press, readScreen, type, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const click = (page, label) => page.getByRole('button', { name: label, exact: false }).first().click();

test('Lauf untersuchen: the example run in the explorer, its key buttons, and the editor back unchanged', async () => {
  const { ctx, page } = await site.open();
  await press(page, 'l', 'j');
  await type(page, 'examples/binary_increment');
  await press(page, 'Enter');
  // The empty table shows state 0 too: wait for the example's entries.
  await waitForText(page, 'Write: _');
  const editor = await readScreen(page);
  await click(page, 'Lauf untersuchen:');
  await expectGolden(page, 'explore_increment_start');
  await click(page, 'Ende:');
  await expectGolden(page, 'explore_increment_end');
  await click(page, 'Links:');
  await waitForText(page, 'Schritte: 8 ');
  await click(page, 'Pos1:');
  await expectGolden(page, 'explore_increment_start');
  // The keyboard works in it too.
  await press(page, 'ArrowRight', 'ArrowRight');
  await waitForText(page, 'Schritte: 2 ');
  await click(page, 'Esc:');
  await waitForText(page, '<ESC>  : ENDE');
  assert.equal(await readScreen(page), editor);
  assert.equal(await page.evaluate(() => Module._tmsim_web_changed()), 0);
  await ctx.close();
});

test('the steps of the editor\'s run beside the screen while it goes on, however late the program comes', async () => {
  // The page looks for the steps from its first frame on, before the program is there.
  const late = await site.browser.newContext();
  await late.route('**/tmsim.wasm', (route) => new Promise((r) => setTimeout(r, 500)).then(() => route.continue()));
  const { ctx, page } = await site.open(late);
  await press(page, 'l', 'j');
  await type(page, 'examples/binary_increment');
  await press(page, 'Enter');
  await waitForText(page, 'Write: _');
  const steps = () => page.evaluate(() => {
    const out = document.querySelector('.explorer-steps');
    return out.hidden ? null : out.textContent;
  });
  assert.equal(await steps(), null);
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  await page.waitForFunction(() => document.querySelector('.explorer-steps').textContent === 'Schritte: 0');
  await press(page, 's', 's');
  await page.waitForFunction(() => document.querySelector('.explorer-steps').textContent === 'Schritte: 2');
  await press(page, ' ');
  await waitForText(page, 'Endlosschleife');
  await page.waitForFunction(() => document.querySelector('.explorer-steps').textContent === 'Schritte: 9');
  await press(page, 'Enter');
  await waitForText(page, '<ESC>  : ENDE');
  await page.waitForFunction(() => document.querySelector('.explorer-steps').hidden);
  await ctx.close();
});

test('the button does nothing while a command waits: the explorer opens only from the command loop', async () => {
  const { ctx, page } = await site.open();
  await press(page, 'l');
  await waitForText(page, 'Wirklich laden?');
  const asking = await readScreen(page);
  await click(page, 'Lauf untersuchen:');
  // Taken and passed over: the program waits for the answer again.
  await keysTaken(page);
  assert.equal(await readScreen(page), asking);
  await ctx.close();
});
