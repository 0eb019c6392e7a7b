// The page's fast run on the binary counter, and on a chaotic program on which
// block steps do not pay (so that the page runs direct steps), against the
// native bare step loop on the same program, measured in one run, the median
// of ROUNDS each with its spread; beside them
// the bare loop compiled to WebAssembly, to tell the machine's cost in the
// browser from the page's; the time from the page load to its first screen,
// from Esc to the stopped run's screen, and what the page weighs. Usage: node web/bench.mjs BUILD_WEB_DIR BUILD_DIR [BITS]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, press, timeKeyToText, type, waitForText } from './tests/harness.mjs';
import { startServer } from './serve.mjs';

const ROUNDS = 5;
const LOADS = 5;
const [buildWeb, build, bits = '24'] = process.argv.slice(2);
const benchTool = resolve(build, 'tmsim_bench');
const work = mkdtempSync(join(tmpdir(), 'tmsim-bench-web-'));

const nativeBareRate = () => Number(execFileSync(benchTool, ['--bare-rate', '1', bits], { encoding: 'utf8' }));
const nativeWalledRate = () => Number(execFileSync(benchTool, ['--walled-bare-rate'], { encoding: 'utf8' }));

async function firstScreenMs(site) {
  const { ctx, page } = await site.open();
  const ms = await page.evaluate(() => Module.page.firstPaint);
  await ctx.close();
  return ms;
}

// What the browser fetches for the page: bytes as sent (compressed) and as files.
async function pageWeight(site) {
  const ctx = await site.browser.newContext();
  const page = await ctx.newPage();
  const sizes = [];
  page.on('requestfinished', (r) => sizes.push(r.sizes().then((s) => s.responseBodySize)));
  page.on('response', (r) => sizes.push(r.body().then((b) => -b.length)));
  await page.goto(site.url);
  await page.waitForFunction(() => Module.page.firstPaint !== null);
  await page.waitForLoadState('networkidle');
  const all = await Promise.all(sizes);
  await ctx.close();
  return { sent: all.filter((n) => n > 0).reduce((a, b) => a + b, 0), files: -all.filter((n) => n < 0).reduce((a, b) => a + b, 0) };
}

async function wasmBareRate(site) {
  const { ctx, page } = await site.open();
  const bench = await startServer(join(buildWeb, 'bench'));
  await page.goto(`${bench.url}?bits=${bits}`);
  await page.waitForFunction(() => document.getElementById('out').textContent.includes('bare-rate'), null,
                             { timeout: 120000 });
  const rate = Number((await page.textContent('#out')).match(/bare-rate (\d+)/)[1]);
  bench.server.close();
  await ctx.close();
  return rate;
}

// The bench's programs are uploaded and loaded as a user would.
async function openWith(site, file) {
  const { ctx, page } = await site.open();
  const name = basename(file, '.tur');
  await page.setInputFiles('#upload-file', file);
  await page.waitForFunction((n) => document.getElementById('files').textContent.includes(n), `${name}.tur`);
  await press(page, 'l', 'j');
  await type(page, name);
  await press(page, 'Enter', 'r');
  await waitForText(page, 'Einzelschritt');
  return { ctx, page };
}

// From the Space's key event to the paint of the outcome, both taken in the page.
async function pageFastRunMs(site) {
  const { ctx, page } = await openWith(site, join(work, 'counter.tur'));
  const ms = await timeKeyToText(page, ' ', 'existiert nicht');
  await press(page, ' ');
  await waitForText(page, 'existiert nicht', 120000);
  const result = await ms();
  await ctx.close();
  return result;
}

// Steps per second of the page's fast run on the walled program, which goes
// on until a key: from the Space's key event to the S's, which stops it at
// the next look at the keys (a fraction of a millisecond), over RUN_MS.
const RUN_MS = 1500;
async function pageWalledRate(site) {
  const { ctx, page } = await openWith(site, join(work, 'walled.tur'));
  await page.evaluate(() => {
    window.keysAt = {};
    window.addEventListener('keydown', (e) => { window.keysAt[e.key] ??= e.timeStamp; }, true);
  });
  await press(page, ' ');
  await page.waitForTimeout(RUN_MS);
  await press(page, 's');
  await page.waitForFunction(() => Module.page.wakeUp !== null && Module.page.keys.length === 0, null, { timeout: 30000 });
  const { steps, ms } = await page.evaluate(() => ({ steps: Module._tmsim_web_run_steps(), ms: window.keysAt.s - window.keysAt[' '] }));
  await ctx.close();
  return steps / (ms / 1000);
}

// From the Esc's key event to the paint of "abgebrochen", a while into a fast
// run that would go on until Esc (block steps make short work of a long count).
async function pageEscMs(site) {
  const { ctx, page } = await openWith(site, join(dirname(fileURLToPath(import.meta.url)), 'tests', 'fixtures', 'wrapping_counter.tur'));
  const ms = await timeKeyToText(page, 'Escape', 'abgebrochen');
  await press(page, ' ');
  await page.waitForTimeout(500);
  await press(page, 'Escape');
  await waitForText(page, 'abgebrochen', 30000);
  const result = await ms();
  await ctx.close();
  return result;
}

const rate = (n) => `${(n / 1e6).toFixed(1)} M steps/s`;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const spread = (xs) => `${Math.min(...xs).toFixed(2)}-${Math.max(...xs).toFixed(2)}`;

// A ratio with its goal, printed and kept for the JSON lines at the end (as
// make bench writes them; to $TMSIM_BENCH_JSON too when set).
const figures = [];
function figure(name, xs, goal, what) {
  figures.push({ name, value: median(xs), low: Math.min(...xs), high: Math.max(...xs), goal: `>= ${goal}` });
  console.log(`${name}: median ${median(xs).toFixed(2)} (${spread(xs)}; ${what}), goal >= ${goal}`);
}
function writeFigures() {
  const g = (x) => Number(x.toPrecision(4));
  const lines = figures.map((f) => `${JSON.stringify({ name: f.name, value: g(f.value), low: g(f.low), high: g(f.high), goal: f.goal })}\n`);
  for (const line of lines) process.stdout.write(line);
  if (process.env.TMSIM_BENCH_JSON) writeFileSync(process.env.TMSIM_BENCH_JSON, lines.join(''));
}

try {
  const steps = Number(execFileSync(benchTool, ['--counter-file', 'counter', bits], { cwd: work, encoding: 'utf8' }));
  execFileSync(benchTool, ['--walled-file', 'walled'], { cwd: work });
  const site = await launch(resolve(buildWeb, 'site'));
  try {
    const loads = [];
    for (let i = 0; i < LOADS; i++) loads.push(await firstScreenMs(site));
    const pages = [];
    const natives = [];
    const wasms = [];
    for (let i = 0; i < ROUNDS; i++) {
      pages.push(steps / ((await pageFastRunMs(site)) / 1000));
      natives.push(nativeBareRate());
      wasms.push(await wasmBareRate(site));
    }
    const [page, native, wasm] = [median(pages), median(natives), median(wasms)];
    const ofNative = pages.map((p, i) => p / natives[i]);
    const walledPages = [];
    const walledNatives = [];
    for (let i = 0; i < ROUNDS; i++) {
      walledPages.push(await pageWalledRate(site));
      walledNatives.push(nativeWalledRate());
    }
    const walledOfNative = walledPages.map((p, i) => p / walledNatives[i]);
    loads.sort((a, b) => a - b);
    const escs = [];
    for (let i = 0; i < ROUNDS; i++) escs.push(await pageEscMs(site));
    escs.sort((a, b) => a - b);
    const weight = await pageWeight(site);
    console.log(`page weight: ${(weight.sent / 1024).toFixed(1)} KB as sent, ${(weight.files / 1024).toFixed(1)} KB of files`);
    console.log(`first screen after the page load: median ${loads[LOADS >> 1].toFixed(0)} ms ` +
                `(${loads.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`Esc in a fast run to its stopped screen: median ${escs[ROUNDS >> 1].toFixed(0)} ms ` +
                `(${escs.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`counter of ${bits} digits, ${steps} steps, median of ${ROUNDS}:`);
    console.log(`  bare step loop in WebAssembly: ${rate(wasm)} (${(wasm / native).toFixed(2)} of native)`);
    console.log(`  page fast run: ${rate(page)} (${(page / wasm).toFixed(2)} of the WebAssembly loop)`);
    figure(`page fast run / native bare step loop, ${bits}-digit counter`, ofNative, 0.5,
           `page ${rate(page)}, native ${rate(native)}`);
    figure('page fast run / native bare step loop, a chaotic program that stays direct', walledOfNative, 0.5,
           `page ${rate(median(walledPages))}, native ${rate(median(walledNatives))}, ${RUN_MS} ms runs`);
    writeFigures();
  } finally {
    await site.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
