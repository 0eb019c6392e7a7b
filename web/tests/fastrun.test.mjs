// The page's fast run stopped at random moments by S or Esc: what the page then
// shows (trace line, strip, head, and the step count beside the screen) must
// be the frame direct steps show after that many steps. The page computes that
// frame itself (Module._tmsim_web_direct_frame), so no second simulator
// stands between them. The moments are random from a seed that every failure
// names; TMSIM_SEED repeats one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, press, type, until, waitForText } from './harness.mjs';

let site;
before(async () => { site = await launch(); });
after(async () => { await site.close(); });

const SEED = Number(process.env.TMSIM_SEED ?? Date.now() % 1000000);

// mulberry32: small, and the same sequence wherever it runs.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A program file as the editor writes it; rows[state][slot] = [write, next, move].
function programFile(alphabet, start, input, rows) {
  let text = `Alphabet= "${alphabet.padEnd(21, ' ')}"\r\nStelle= ${start}\r\nEingabe= "${input}"\r\nTabelle\r\n`;
  for (const symbol of alphabet) text += `      "${symbol}"  `;
  text += ' \r\n';
  for (let state = 0; state < 100; state++) {
    text += `${String(state).padStart(2)} `;
    for (let slot = 0; slot < alphabet.length; slot++) {
      const [write, next, move] = rows[state]?.[slot] ?? [alphabet[0], 0, '-'];
      text += `("${write}",${String(next).padStart(2)},${move}) `;
    }
    text += ' \r\n';
  }
  return text;
}

// A binary counter of 24 digits: 67 million steps to its missing entry,
// block steps after the first two million.
const COUNTER = programFile('_01', 2, '0'.repeat(24), [
  [['_', 1, 'L'], ['0', 0, 'R'], ['1', 0, 'R']],
  [['_', 0, '-'], ['1', 0, 'R'], ['0', 1, 'L']],
]);

// Every entry moving, between a '<' and a '>' 60 cells apart that throw the
// head back in, from the '<': runs that go on until Esc, mostly in direct
// steps.
function walledProgram(rnd) {
  const alphabet = '_1A<>';
  const states = 6 + Math.floor(rnd() * 10);
  const pick = (n) => Math.floor(rnd() * n);
  const rows = [];
  for (let q = 0; q < states; q++) {
    const row = [...'_1A'].map(() => [alphabet[pick(3)], pick(states), rnd() < 0.5 ? 'L' : 'R']);
    rows.push([...row, ['<', q, 'R'], ['>', q, 'L']]);
  }
  return programFile(alphabet, 470, `<${'_'.repeat(59)}>`, rows);
}

async function loadFile(page, name, text) {
  await page.setInputFiles('#upload-file', { name: `${name}.tur`, mimeType: 'text/plain', buffer: Buffer.from(text) });
  await page.waitForFunction((n) => [...document.getElementById('files').options].some((o) => o.value === n), `${name}.tur`);
  await press(page, 'l', 'j');
  await type(page, name);
  await press(page, 'Enter');
  await waitForText(page, 'Zustand:  0');
}

// Rows 3 and 4 (the trace line) and 21 to 25 (ruler, strip, head).
const FRAME_ROWS = [2, 3, 20, 21, 22, 23, 24];
const ENDED = ['abgebrochen', 'Es ist ein Fehler', 'Endlosschleife'];

// Once the program waits for a key with none left for it, the screen as
// shown, the step count, and the direct frame for that count: the one of the
// step taken last after the run's end, else of the step to come.
function shownAndDirect(page) {
  return page.evaluate((ended) => {
    if (Module.page.wakeUp === null || Module.page.keys.length > 0) return null;
    const rows = [...document.querySelectorAll('#screen > div')].map((r) => r.textContent);
    const steps = Module._tmsim_web_run_steps();
    const over = ended.some((e) => rows[4].includes(e));
    const direct = Module.UTF8ToString(Module._tmsim_web_direct_frame(steps, over ? 0 : 1)).split('\n');
    const counter = document.querySelector('.explorer-steps');
    return { rows, steps, over, direct, counter: counter?.hidden ? null : counter?.textContent };
  }, ENDED);
}

// Waits for the page to stop at a key (with a run still on), then holds its
// frame against the direct one. Returns whether the run is over.
async function expectDirectFrame(page, what) {
  const { value } = await until(`${what}: the run waits for a key`, 30000, async () => {
    const v = await shownAndDirect(page);
    return { ok: v !== null && v.steps >= 0, value: v };
  });
  seen.push(value.steps);
  for (const r of FRAME_ROWS) {
    assert.equal(value.rows[r], value.direct[r], `${what}, after ${value.steps} steps, row ${r + 1}`);
  }
  // The count beside the screen follows once a frame. A failure says what
  // it showed, and whether the page still gets frames at all.
  await until(`${what}: "Schritte: ${value.steps}" beside the screen`, 30000, async () => {
    const shown = await page.evaluate(() => {
      const out = document.querySelector('.explorer-steps');
      return { text: out?.textContent, hidden: out?.hidden, visibility: document.visibilityState };
    });
    if (shown.text !== `Schritte: ${value.steps}`) {
      shown.frames = await page.evaluate(() => new Promise((r) => {
        requestAnimationFrame(() => r('yes'));
        setTimeout(() => r('none within 1 s'), 1000);
      }));
    }
    return { ok: shown.text === `Schritte: ${value.steps}`, screen: JSON.stringify(shown) };
  });
  return value.over;
}

// The step counts checked, for the test's diagnostic.
let seen = [];

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A run with random turns: full speed for a few milliseconds, then S (the
// frame of single steps), now and then a few single steps; at the end Esc at
// full speed, or in single steps.
async function randomRun(page, rnd, what) {
  await press(page, 'r');
  await waitForText(page, 'Einzelschritt');
  let over = false;
  for (let turn = 0; turn < 4 && !over; turn++) {
    await press(page, ' ');
    await pause(Math.floor(rnd() * 50));
    await press(page, 's');
    over = await expectDirectFrame(page, `${what}, S in turn ${turn}`);
    for (let k = Math.floor(rnd() * 4); k > 0 && !over; k--) {
      await press(page, 's');
      over = await expectDirectFrame(page, `${what}, a single step in turn ${turn}`);
    }
  }
  if (!over) {
    if (rnd() < 0.5) await press(page, ' ');
    await pause(Math.floor(rnd() * 50));
    await press(page, 'Escape');
    assert.ok(await expectDirectFrame(page, `${what}, Esc`), `${what}: Esc ends the run`);
  }
  await press(page, 'Enter');
  await waitForText(page, 'ENDE');
}

const MACHINES = [
  { name: 'zaehler', file: () => COUNTER },
  { name: 'zufall', file: (rnd) => walledProgram(rnd) },
  { name: 'zufall2', file: (rnd) => walledProgram(rnd) },
];

for (const [i, m] of MACHINES.entries()) {
  test(`${m.name}: S and Esc at random moments show the frame of direct steps (seed ${SEED})`, async (t) => {
    seen = [];
    const rnd = random(SEED * 7 + i);
    const { ctx, page } = await site.open();
    await loadFile(page, m.name, m.file(rnd));
    for (let run = 0; run < 2; run++) await randomRun(page, rnd, `seed ${SEED}, ${m.name}, run ${run}`);
    t.diagnostic(`steps at the checks: ${seen.join(' ')}`);
    await ctx.close();
  });
}
