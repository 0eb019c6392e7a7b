// The state diagram beside the screen: Graphviz's SVG of tmsim dot's graph,
// loaded only when shown, following the table and a step-by-step run.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileCommand, launch, press, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

// The states drawn, by the title Graphviz gives each node (s0, s1, ...).
const drawn = (page) => page.evaluate(() => [...document.querySelectorAll('#diagram g.node title')]
  .map((t) => t.textContent).filter((t) => t !== 'start').sort());
// The states with an entry, as the table text has them (a state number down the left).
const withEntries = (page) => page.evaluate(() => Module.UTF8ToString(Module._tmsim_web_table()).split('\n')
  .map((line) => /^\s*(\d+)\s/.exec(line)?.[1]).filter(Boolean).map((n) => `s${n}`).sort());

test('the diagram holds every state with entries, follows the table and marks the running state', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const requested = [];
  ctx.on('request', (r) => requested.push(new URL(r.url()).pathname));
  const { page } = await site.open(ctx);
  assert.equal(await fileCommand(page, 'l', 'examples/busy_beaver_3'), ' '.repeat(24));
  await waitForText(page, '"1"');
  assert.ok(!requested.includes('/viz.js'), 'Graphviz not loaded before the diagram is shown');
  await page.click('#diagram-toggle');
  await until('the diagram', 10000, async () => ({ ok: (await drawn(page)).length > 0 }));
  const states = await withEntries(page);
  assert.deepEqual(states, ['s0', 's1', 's2', 's3']);
  for (const s of states) assert.ok((await drawn(page)).includes(s), `${s} drawn`);
  assert.equal(await page.getAttribute('#diagram-toggle', 'aria-expanded'), 'true');
  // Beside the screen at this width.
  const [screen, figure] = await page.evaluate(() => ['screen', 'diagram'].map((id) => document.getElementById(id).getBoundingClientRect().left));
  assert.ok(figure > screen, `${figure} beside ${screen}`);
  // A new state's entry: drawn at once.
  await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', '1', 'Enter', 'r');
  await until('state 4 drawn', 5000, async () => ({ ok: (await drawn(page)).includes('s4') }));
  // Step by step: the state the run is in.
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  await until('state 0 marked', 5000, async () => ({
    ok: await page.evaluate(() => document.querySelector('#diagram g.node.current title')?.textContent === 's0'),
  }));
  await ctx.close();
});

test('the diagram and the table copy clicked before the program is there throw nothing, and the diagram comes with it', async () => {
  const ctx = await site.browser.newContext({ viewport: { width: 1280, height: 800 } });
  let release;
  const held = new Promise((r) => { release = r; });
  await ctx.route('**/tmsim.wasm', (route) => held.then(() => route.continue()));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url);
  await page.click('#diagram-toggle');
  await page.click('#copy-table');
  release();
  await waitForText(page, 'ENDE');
  await until('the diagram', 10000, async () => ({ ok: (await drawn(page)).includes('s0') }));
  assert.deepEqual(errors, []);
  await ctx.close();
});
