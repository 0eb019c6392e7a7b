// Shared by the browser tests and the benchmark: the built page served on
// 127.0.0.1, Debian's chromium driven by playwright-core, and the screen read
// back from the page's grid in the golden format (25 text rows, a line
// "--- inverse ---", 25 mask rows).
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = join(HERE, '..', '..');
export const GOLDEN_DIR = join(SOURCE_DIR, 'tests', 'golden');

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// A browser that talks to nobody but the test's server: no update checks,
// sync, sign-in, safe-browsing lists, field trials or first-run pages. What
// Debian's chromium still tries on its own (an on-demand component, the
// account list) finds no host: every name but 127.0.0.1 resolves to nothing.
export const QUIET_BROWSER = [
  '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
  '--disable-default-apps', '--disable-extensions', '--disable-domain-reliability',
  '--disable-client-side-phishing-detection', '--metrics-recording-only', '--no-pings', '--disable-breakpad',
  '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,NetworkTimeServiceQuerying',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

// One browser and server for a test file; each test gets a fresh context
// (its own IndexedDB) unless it asks to keep one. TMSIM_CHROMIUM_ARGS adds
// browser flags, for experiments (say --js-flags=--no-liftoff).
export async function launch(buildDir = process.env.TMSIM_BUILD_WEB ?? join(SOURCE_DIR, 'build-web', 'site')) {
  const { server, url } = await startServer(buildDir);
  const args = [...QUIET_BROWSER, ...(process.env.TMSIM_CHROMIUM_ARGS ?? '').split(' ').filter(Boolean)];
  const browser = await chromium.launch({ executablePath: chromiumPath(), args, headless: true });
  return {
    url,
    browser,
    async open(context) {
      const ctx = context ?? (await browser.newContext({ acceptDownloads: true }));
      const page = await ctx.newPage();
      await page.goto(url);
      await waitForText(page, 'ENDE');
      return { ctx, page };
    },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// The grid as the golden format has it: text of every cell, and '#' for an
// inverse cell (black on light grey), '.' for the rest, as the tmux capture does.
export function readScreen(page) {
  return page.evaluate(() => {
    const rows = [...document.querySelectorAll('#screen > div')];
    const text = [];
    const mask = [];
    for (const row of rows) {
      let t = '';
      let m = '';
      const spans = row.children.length > 0 ? [...row.children] : [row];
      for (const span of spans) {
        const cells = [...span.textContent];
        const inverse = span.classList.contains('f0') && span.classList.contains('b7');
        t += cells.join('');
        m += (inverse ? '#' : '.').repeat(cells.length);
      }
      text.push(t);
      mask.push(m);
    }
    return `${text.join('\n')}\n--- inverse ---\n${mask.join('\n')}\n`;
  });
}

export function readGolden(name) {
  return readFileSync(join(GOLDEN_DIR, `${name}.txt`), 'utf8');
}

export async function until(what, budgetMs, check) {
  const end = Date.now() + budgetMs;
  for (;;) {
    const result = await check();
    if (result.ok) return result;
    if (Date.now() > end) throw new Error(`timed out after ${budgetMs} ms waiting for ${what}\n${result.screen ?? ''}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function waitForText(page, text, budgetMs = 10000) {
  return until(`"${text}"`, budgetMs, async () => {
    const screen = await readScreen(page);
    return { ok: screen.split('--- inverse ---')[0].includes(text), screen };
  });
}

// Waits for the screen to become the golden one; on a timeout the screen seen
// last is left beside the golden as <name>.txt.web.actual.
export async function expectGolden(page, name, budgetMs = 10000) {
  const golden = readGolden(name);
  try {
    await until(`golden ${name}`, budgetMs, async () => {
      const screen = await readScreen(page);
      return { ok: screen === golden, screen };
    });
  } catch (e) {
    const screen = await readScreen(page);
    writeFileSync(join(GOLDEN_DIR, `${name}.txt.web.actual`), screen);
    throw new Error(`screen differs from golden ${name}:\n${screen}`);
  }
}

// Keys as playwright names them; a plain string of one character is typed.
export async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
}
// Characters beyond playwright's US layout (ä, ö) go in as real key events of
// their own, as a German keyboard sends them.
export async function type(page, text) {
  for (const ch of text) {
    if (ch.charCodeAt(0) < 128) {
      await page.keyboard.press(ch);
      continue;
    }
    page.cdp ??= await page.context().newCDPSession(page);
    await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch });
    await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
  }
}

// The key scripts of tests/scripts/, which the headless and the tmux tests
// press too, in playwright's key names.
const KEY_NAMES = {
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Enter: 'Enter', Tab: 'Tab',
  Escape: 'Escape', Space: ' ', BSpace: 'Backspace', DC: 'Delete', IC: 'Insert', PPage: 'PageUp',
  NPage: 'PageDown', Home: 'Home', End: 'End',
};
export async function pressScript(page, name) {
  const text = readFileSync(join(SOURCE_DIR, 'tests', 'scripts', `${name}.keys`), 'utf8');
  for (const line of text.split('\n')) {
    if (line.startsWith('#')) continue;
    for (const word of line.split(/\s+/).filter(Boolean)) {
      const key = word.length === 1 ? word : KEY_NAMES[word];
      if (key === undefined) throw new Error(`unknown key in script ${name}: ${word}`);
      await page.keyboard.press(key);
    }
  }
}

// From the next keydown of key to the first paint of text on the screen, both
// taken in the page: the event's own time stamp is when the key came, not when
// the page got to it. Returns a function that reads the milliseconds (NaN
// until both happened).
export async function timeKeyToText(page, key, text) {
  await page.evaluate(([k, t]) => {
    window.keyAt = null;
    window.textAt = null;
    window.addEventListener('keydown', (e) => { if (e.key === k) window.keyAt ??= e.timeStamp; }, true);
    new MutationObserver(() => {
      if (window.textAt === null && document.getElementById('screen').textContent.includes(t)) {
        window.textAt = performance.now();
      }
    }).observe(document.getElementById('screen'), { childList: true, subtree: true, characterData: true });
  }, [key, text]);
  return () => page.evaluate(() => (window.keyAt === null || window.textAt === null ? NaN : window.textAt - window.keyAt));
}

// Until the program has taken every key sent so far and waits for the next,
// or has ended: what the keys do is on the screen then, not on its way.
export function keysTaken(page, budgetMs = 10000) {
  return page.waitForFunction(() => Module.page.wakeUp !== null || !Module.page.running, null, { timeout: budgetMs });
}

// Until the machine is unsaved and its session record written. The page notes
// the change and queues the write at once: both are read together, or the
// write waited for may be one before it.
export function sessionKept(page, budgetMs = 5000) {
  return until('the session kept', budgetMs, async () => ({
    ok: await page.evaluate(async () => {
      const { changed, sessionWrite } = Module.page;
      await sessionWrite;
      return changed;
    }),
  }));
}

// L or S with a name, confirmed: waits for the command to end and returns the
// prompt line (columns 57 to 80 of row 10), where a failure is shown.
export async function fileCommand(page, key, name) {
  const promptLine = async () => (await readScreen(page)).split('\n')[9].slice(56);
  await press(page, key, 'j');
  await waitForText(page, 'Dateiname');
  await type(page, name);
  await press(page, 'Enter');
  await until(`${key} done`, 10000, async () => ({ ok: !(await promptLine()).includes('Dateiname') }));
  return promptLine();
}
