// A link to share: the machine in the URL fragment, "#tur1:" and the
// writer's output, deflated and in base64url. The fragment never goes to a
// server.
import { status } from './announce.js';
import { copyOut } from './copy.js';
import { programName } from './store.js';

const SHARE_PREFIX = '#tur1:';
const SHARE_LIMIT = 64 * 1024;

// A slice of input inflates to at most about a thousand times its size, so
// feeding the stream a slice at a time, and only as its output is read, stops
// a link that would unpack to a gigabyte within a few kilobytes of the limit.
const SLICE = 1024;

function slices(bytes) {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) {
        controller.close();
        return;
      }
      controller.enqueue(bytes.slice(at, at + SLICE));
      at += SLICE;
    },
  }, { highWaterMark: 0 });
}

async function pipe(bytes, stream, limit) {
  const reader = slices(bytes).pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new Error('zu groß');
    }
    chunks.push(value);
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}
export function toBase64url(bytes) {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('kein base64url');
  const raw = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(raw, (c) => c.charCodeAt(0));
}

export async function shareLink(page) {
  page.isChanged();
  const packed = await pipe(page.machineText(), new CompressionStream('deflate-raw'), Infinity);
  const url = `${location.href.split('#')[0]}${SHARE_PREFIX}${toBase64url(packed)}`;
  history.replaceState(null, '', url);
  await copyOut(url, 'Link');
}

export async function openSharedLink(page) {
  if (!location.hash.startsWith(SHARE_PREFIX)) return;
  let bytes;
  try {
    const packed = fromBase64url(location.hash.slice(SHARE_PREFIX.length));
    bytes = await pipe(packed, new DecompressionStream('deflate-raw'), SHARE_LIMIT);
  } catch {
    status('Der Link ist beschädigt: er enthält kein lesbares Programm (höchstens 64 KB).');
    return;
  }
  const bar = document.getElementById('offer');
  const name = document.getElementById('offer-name');
  name.value = 'geteilt';
  bar.hidden = false;
  document.getElementById('offer-yes').onclick = () => {
    const base = programName(name.value);
    if (!page.atRest()) {
      status('Erst zurück in den Editor (die Tabelle ohne Frage), dann laden.');
      return;
    }
    if (!page.panel.store(`${base}.tur`, bytes)) return;
    bar.hidden = true;
    history.replaceState(null, '', location.href.split('#')[0]);
    page.type('l', 'j', base, 13);
    status(`Aus dem Link gespeichert: ${base}.tur.`);
    document.getElementById('screen').focus();
  };
  name.onkeydown = (e) => { if (e.key === 'Enter') document.getElementById('offer-yes').click(); };
  document.getElementById('offer-no').onclick = () => {
    bar.hidden = true;
    document.getElementById('screen').focus();
  };
}
