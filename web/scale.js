// The font size at which the grid fills the room the window leaves it, without
// cutting a column or a row; A+ and A- step from there (then the page scrolls).
import { COLS, ROWS } from './grid.js';

export class Scale {
  static PAD = 8;  // the screen's padding, both sides
  static AT_EASE = 17;  // px of font
  static LEGIBLE = 12;  // px of font under the magnifier
  constructor() {
    this.step = 0;
    this.zoomed = false;
    this.screen = document.getElementById('screen');
    this.measure();
    window.addEventListener('resize', () => this.fit());
    document.fonts?.load('16px "tmsim mono"').then(() => { this.measure(); this.fit(); });
  }
  // The grid's size per pixel of font size, taken once at a large size so that
  // rounding does not make the fit wander.
  measure() {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;line-height:normal;font-size:100px;font-family:"tmsim mono",monospace';
    probe.textContent = `${'\u2588'.repeat(COLS)}\n`.repeat(ROWS).slice(0, -1);
    document.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    this.perPixel = { w: box.width / 100, h: box.height / 100 };
  }
  fit() {
    const main = getComputedStyle(document.querySelector('main'));
    const roomW = document.documentElement.clientWidth - parseFloat(main.paddingLeft) - parseFloat(main.paddingRight) - Scale.PAD;
    // Above and below the grid, only what belongs to it stays in view.
    let besides = parseFloat(main.paddingTop) + parseFloat(main.paddingBottom) + Scale.PAD;
    for (const id of ['toolbar', 'restore', 'offer', 'keybar', 'ended']) {
      const el = document.getElementById(id);
      if (el.offsetParent !== null) besides += el.getBoundingClientRect().height + 6;
    }
    const roomH = window.innerHeight - besides;
    const byHeight = roomH / this.perPixel.h;
    const alone = Math.min(roomW / this.perPixel.w, byHeight);
    // The controls go beside the grid where that costs it little or leaves it
    // large enough to read at ease (a laptop's window), else below.
    const aside = document.querySelector('aside').getBoundingClientRect().width + parseFloat(main.columnGap);
    const beside = Math.min((roomW - aside) / this.perPixel.w, byHeight);
    const best = beside >= alone * 0.85 || beside >= Scale.AT_EASE ? beside : alone;
    // A quarter pixel less than the exact fit, for rounding in the layout.
    const fits = Math.floor(best * 4 - 1) / 4;
    this.fitting = Math.max(4, fits);
    const base = this.zoomed ? Math.max(this.fitting, Scale.LEGIBLE) : this.fitting;
    this.screen.style.fontSize = `${Math.max(4, base + this.step)}px`;
  }
  larger() { this.step += 1; this.fit(); }
  smaller() { this.step -= 1; this.fit(); }

  // The magnifier of a phone held upright: the grid at a size to read, wider
  // than its box, which follows the place the user works at.
  toggleZoom() {
    this.zoomed = !this.zoomed;
    this.step = 0;
    document.getElementById('zoom').setAttribute('aria-pressed', String(this.zoomed));
    this.fit();
  }
  // Pans the grid's box (and the page, up or down) so that el is in view.
  follow(el) {
    const box = this.screen;
    if (!el) return;
    const at = el.getBoundingClientRect();
    const frame = box.getBoundingClientRect();
    const left = at.left - frame.left + box.scrollLeft;
    if (at.left < frame.left || at.right > frame.right) box.scrollLeft = Math.max(0, left - box.clientWidth / 3);
    const rect = el.getBoundingClientRect();
    if (rect.top < 0 || rect.bottom > window.innerHeight) window.scrollBy(0, rect.top - window.innerHeight / 3);
  }
}
