// Runs in the page: single steps and the fast run to each outcome, the same
// screens as in the terminal, and Esc stopping a long fast run within a budget.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { expectGolden, fileCommand, launch, press, pressScript, readScreen, timeKeyToText, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const row = (screen, n) => screen.split('\n')[n - 1];

// Done when the prompt is gone: the empty table shows state 0 too.
async function loadProgram(page, name) {
  assert.equal(await fileCommand(page, 'l', name), ' '.repeat(24), `${name} loaded`);
}

async function upload(page, file) {
  await page.setInputFiles('#upload-file', file);
  const base = file.split('/').pop();
  await page.waitForFunction((n) => [...document.getElementById('files').options].some((o) => o.value === n), base);
}

test('a run as in the terminal: steps, full speed, the outcome, back in the editor', async () => {
  const { ctx, page } = await site.open();
  await pressScript(page, 'run_program');
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  await press(page, 's', 's', ' ');
  await expectGolden(page, 'run_e2e_end');
  await press(page, 'Enter');
  await expectGolden(page, 'run_e2e_back');
  await ctx.close();
});

// Each ending, from an example: the first trace line, then the run to its end
// by single steps and at full speed, which must end on the same screen.
const OUTCOMES = [
  { example: 'palindrome', trace: 'Zustand:  0, Zeichen: A', message: 'Das Programm ist erfolgreich in eine Endlosschleife geraten!' },
  { example: 'binary_decrement', trace: 'Zustand:  0, Zeichen: 0', message: 'Es ist ein Fehler aufgetreten! (Turingtabelleneintrag existiert nicht)' },
  { example: 'run_to_the_end', trace: 'Zustand:  0, Zeichen: *', message: 'Es ist ein Fehler aufgetreten! (Unser Band ist leider nur endlich)' },
];

for (const c of OUTCOMES) {
  test(`examples/${c.example}: single steps and the fast run end alike`, async () => {
    const { ctx, page } = await site.open();
    const ends = {};
    for (const mode of ['steps', 'fast']) {
      await loadProgram(page, `examples/${c.example}`);
      await press(page, 'r');
      await waitForText(page, 'Einzelschritt');
      assert.ok(row(await readScreen(page), 3).startsWith(c.trace), `${mode}: first trace line`);
      if (mode === 'fast') {
        await press(page, ' ');
      } else {
        // Keys past the end are passed over until Enter.
        for (let i = 0; i < 1200; i++) await press(page, 's');
      }
      const { screen } = await waitForText(page, c.message, 30000);
      assert.equal(row(screen, 5).trimEnd(), c.message, mode);
      ends[mode] = screen;
      await press(page, 'Enter');
      await waitForText(page, 'ENDE');
    }
    assert.equal(ends.fast, ends.steps);
    await ctx.close();
  });
}

// A counter that wraps round: block steps make short work of a long count,
// but this one runs until Esc.
test('Esc stops a long fast run at once, and the page answers meanwhile', async (t) => {
  const { ctx, page } = await site.open();
  await upload(page, fileURLToPath(new URL('fixtures/wrapping_counter.tur', import.meta.url)));
  await loadProgram(page, 'wrapping_counter');
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  const escToStop = await timeKeyToText(page, 'Escape', 'abgebrochen');
  await press(page, ' ');
  // The strip moves while the page still answers quickly.
  const before = row(await readScreen(page), 24);
  const roundTrips = [];
  for (let i = 0; i < 10; i++) {
    const t = Date.now();
    await page.evaluate(() => 0);
    roundTrips.push(Date.now() - t);
    await new Promise((r) => setTimeout(r, 30));
  }
  // Budgets, not the figures (make bench-web): a loaded machine must not fail them.
  assert.ok(Math.max(...roundTrips) < 2000, `page answered after ${Math.max(...roundTrips)} ms`);
  assert.notEqual(row(await readScreen(page), 24), before, 'the tape changes during the run');
  assert.ok(!(await readScreen(page)).includes('Es ist ein Fehler'), 'still running');
  await press(page, 'Escape');
  await waitForText(page, 'Das Programm wurde vom Benutzer abgebrochen!', 5000);
  const ms = await escToStop();
  t.diagnostic(`stopped ${ms.toFixed(1)} ms after the key`);
  assert.ok(ms < 2000, `stopped ${ms} ms after the key`);
  await press(page, 'Enter');
  await waitForText(page, 'ENDE');
  await ctx.close();
});
