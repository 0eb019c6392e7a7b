// The built site folder as a web server gets it: only the site's files, each
// with its type and precompressed, and a server that survives a bad request.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { SOURCE_DIR, expectGolden, launch, press, waitForText } from './harness.mjs';
import { POLICY, startServer } from '../serve.mjs';

const SITE = join(SOURCE_DIR, 'build-web', 'site');
const FILES = {
  'index.html': 'text/html; charset=utf-8',
  ...Object.fromEntries(['boot', 'page', 'program', 'grid', 'announce', 'keys', 'store', 'panel', 'uploads', 'session',
    'share', 'copy', 'scale', 'examples', 'sw', 'diagram', 'explore', 'viz'].map((m) => [`${m}.js`, 'text/javascript; charset=utf-8'])),
  'page.css': 'text/css; charset=utf-8',
  'tmsim.js': 'text/javascript; charset=utf-8',
  'tmsim.wasm': 'application/wasm',
  'DejaVuSansMono.ttf': 'font/ttf',
  'DejaVuSansMono.LICENSE': 'text/plain; charset=utf-8',
  'favicon.svg': 'image/svg+xml',
};

let server;
let url;
before(async () => { ({ server, url } = await startServer(SITE)); });
after(() => server.close());

// Raw requests: fetch would decode the body and refuse a malformed path.
function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${url}${path.replace(/^\//, '')}`, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the folder holds the site and nothing else', () => {
  const names = readdirSync(SITE).filter((n) => !/\.(gz|br)$/.test(n)).sort();
  assert.deepEqual(names, Object.keys(FILES).sort());
  for (const n of readdirSync(SITE)) assert.ok(statSync(join(SITE, n)).isFile(), n);
});

test('each file with its type, compressed when asked, byte for byte the file', async () => {
  for (const [name, type] of Object.entries(FILES)) {
    const plain = await get(`/${name}`);
    assert.equal(plain.status, 200, name);
    assert.equal(plain.headers['content-type'], type, name);
    assert.equal(plain.headers['content-encoding'], undefined, name);
    assert.deepEqual(plain.body, readFileSync(join(SITE, name)), name);
    const gz = await get(`/${name}`, { 'accept-encoding': 'gzip, deflate' });
    assert.equal(gz.headers['content-encoding'], 'gzip', name);
    assert.equal(gz.headers['content-type'], type, name);
    assert.deepEqual(gunzipSync(gz.body), plain.body, name);
  }
  assert.equal((await get('/')).headers['content-type'], FILES['index.html']);
});

test('a malformed or outside path is refused and the server stays up', async () => {
  assert.equal((await get('/%E0%A4%A')).status, 400);
  assert.equal((await get('/%')).status, 400);
  assert.equal((await get('/CMakeCache.txt')).status, 404);
  assert.equal((await get('/..%2f..%2fCMakeCache.txt')).status, 403);
  assert.equal((await get('/index.html')).status, 200);
});

test('a port already taken gets a message and a failing exit, not a stack trace', () => {
  const taken = new URL(url).port;
  const run = spawnSync(process.execPath, [join(SOURCE_DIR, 'web', 'serve.mjs'), SITE, taken], { encoding: 'utf8', timeout: 20000 });
  assert.equal(run.status, 1, run.stderr);
  assert.equal(run.stderr.trim(), `Port ${taken} ist belegt: etwa make serve PORT=${Number(taken) + 1}.`);
});

test('the whole page weighs under 128 KB as the browser gets it on a first visit', async () => {
  const site = await launch(SITE);
  try {
    const ctx = await site.browser.newContext();
    const page = await ctx.newPage();
    let bytes = 0;
    const failed = [];
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    page.on('requestfailed', (r) => failed.push(r.url()));
    page.on('response', async (r) => {
      if (r.status() !== 200) failed.push(`${r.status()} ${r.url()}`);
      const sizes = await r.request().sizes();
      bytes += sizes.responseBodySize;
    });
    await page.goto(site.url);
    await page.waitForFunction(() => Module.page.firstPaint !== null);
    await page.waitForLoadState('networkidle');
    assert.deepEqual(failed, [], 'every request answered (the icon too)');
    // The program's block steps and run explorer are most of what passed 100 KB.
    assert.ok(bytes > 10000 && bytes < 128 * 1024, `page weight ${bytes} bytes`);
    assert.ok(!asked.includes('/viz.js'), 'the diagram\'s code only when the diagram is shown');
    await ctx.close();
  } finally {
    await site.close();
  }
});

test('the font is cut to a glyph list that holds every glyph the screen can show', async () => {
  const site = await launch(SITE);
  try {
    const { ctx, page } = await site.open();
    const shown = await page.evaluate(() => Array.from({ length: 256 }, (_, i) => String.fromCodePoint(Module._tmsim_web_glyph(i))));
    const kept = new Set(readFileSync(join(SOURCE_DIR, 'web', 'glyphs.txt'), 'utf8').replace(/\n$/, ''));
    assert.deepEqual(shown.filter((ch) => !kept.has(ch)), [], 'glyphs.txt lacks these');
    await ctx.close();
  } finally {
    await site.close();
  }
});

test('every answer, a refusal too, forbids frames, referrers and anything but the site itself', async () => {
  for (const path of ['/', '/page.js', '/tmsim.wasm', '/nothing-here', '/%']) {
    const { headers } = await get(path);
    assert.equal(headers['content-security-policy'], POLICY, path);
    assert.equal(headers['x-frame-options'], 'DENY', path);
    assert.equal(headers['referrer-policy'], 'no-referrer', path);
  }
  assert.match(POLICY, /default-src 'none'/);
  assert.doesNotMatch(POLICY, /'unsafe-inline'|'unsafe-eval'|\*/);
});

// Every violation the page meets is reported to it as an event, before any
// of its own scripts run.
test('the page works under its policy: no violation while it loads, edits, draws, runs, copies and shares', async () => {
  const site = await launch(SITE);
  try {
    const ctx = await site.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
    await ctx.addInitScript(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    const messages = [];
    const { page } = await site.open(ctx);
    page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) messages.push(m.text()); });
    await expectGolden(page, 'start');
    await press(page, 'l', 'j');
    await waitForText(page, 'Dateiname');
    for (const ch of 'examples/palindrome') await press(page, ch);
    await press(page, 'Enter');
    await waitForText(page, '"A"');
    await page.click('#copy-screen');
    await page.click('#share');
    await page.waitForFunction(() => /Link kopiert/.test(document.getElementById('status').textContent));
    await page.click('#diagram-toggle');
    await page.waitForSelector('#diagram svg g.node', { state: 'attached' });
    await press(page, 'r');
    await waitForText(page, 'Einzelschritt');
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.deepEqual(messages, []);
    await ctx.close();
  } finally {
    await site.close();
  }
});

// Whatever the page asks for, a font or an icon or a script of a library,
// comes from the server that sent it.
test('a page load makes no request beyond the local server', async () => {
  const site = await launch(SITE);
  try {
    const ctx = await site.browser.newContext();
    const requested = [];
    ctx.on('request', (r) => requested.push(r.url()));
    const { page } = await site.open(ctx);
    await page.waitForLoadState('networkidle');
    assert.ok(requested.length > 10, requested.join(' '));
    assert.deepEqual(requested.filter((u) => !u.startsWith(site.url)), []);
    await ctx.close();
  } finally {
    await site.close();
  }
});
