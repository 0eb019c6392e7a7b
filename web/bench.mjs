// The page's fast run on the binary counter against the native bare step loop
// on the same program, measured in one run; and the time from the page load to
// its first screen. Usage: node web/bench.mjs BUILD_WEB_DIR BUILD_DIR [BITS]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launch, press, type, waitForText } from './tests/harness.mjs';

const [buildWeb, build, bits = '24'] = process.argv.slice(2);
const benchTool = resolve(build, 'tmsim_bench');
const work = mkdtempSync(join(tmpdir(), 'tmsim-bench-web-'));

try {
  const steps = Number(execFileSync(benchTool, ['--counter-file', 'counter', bits], { cwd: work, encoding: 'utf8' }));
  const bare = Number(execFileSync(benchTool, ['--bare-rate', '1', bits], { encoding: 'utf8' }));
  const site = await launch(resolve(buildWeb));
  try {
    const loads = [];
    for (let i = 0; i < 5; i++) {
      const { ctx, page } = await site.open();
      loads.push(await page.evaluate(() => Module.page.firstPaint));
      await ctx.close();
    }
    loads.sort((a, b) => a - b);

    const { page } = await site.open();
    await page.setInputFiles('#upload-file', join(work, 'counter.tur'));
    await page.waitForFunction(() => document.getElementById('files').textContent.includes('counter.tur'));
    await press(page, 'l', 'j');
    await type(page, 'counter');
    await press(page, 'Enter', 'r');
    await waitForText(page, 'Einzelschritt');
    // Both ends taken in the page: the Space's key event and the paint of the outcome.
    await page.evaluate(() => {
      window.benchStart = null;
      window.benchEnd = null;
      window.addEventListener('keydown', () => { window.benchStart ??= performance.now(); }, true);
      new MutationObserver(() => {
        if (window.benchEnd === null && document.getElementById('screen').textContent.includes('existiert nicht')) {
          window.benchEnd = performance.now();
        }
      }).observe(document.getElementById('screen'), { childList: true, subtree: true, characterData: true });
    });
    await press(page, ' ');
    await waitForText(page, 'existiert nicht', 120000);
    const ms = await page.evaluate(() => window.benchEnd - window.benchStart);
    const rate = steps / (ms / 1000);
    console.log(`first screen after page load: median ${loads[2].toFixed(0)} ms (of ${loads.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`page fast run: ${steps} steps in ${(ms / 1000).toFixed(2)} s = ${rate.toFixed(0)} steps/s; ` +
                `native bare step loop ${bare.toFixed(0)} steps/s; ratio ${(rate / bare).toFixed(2)}`);
  } finally {
    await site.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
