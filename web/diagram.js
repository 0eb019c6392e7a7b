// The state diagram beside the screen: tmsim dot's graph drawn by Graphviz
// (viz.js, loaded the first time the diagram is shown, so the first screen
// stays as fast), drawn again when the table changes, with the state of a
// step-by-step run marked. Whether it is shown is kept for the next visit.
import { status } from './announce.js';

const KEPT = 'tmsim-diagramm';
const RUN_SCREEN = '<S>: Einzelschritt';

export class Diagram {
  constructor(page) {
    this.box = document.getElementById('diagram');
    this.button = document.getElementById('diagram-toggle');
    this.viz = null;
    this.dot = null;
    this.state = null;
    this.queue = Promise.resolve();
    page.waiters.push((screen) => this.follow(screen));
    let kept = false;
    try { kept = localStorage.getItem(KEPT) === 'ja'; } catch { /* not kept */ }
    if (kept) this.show(true);
  }
  toggle() {
    this.show(this.box.hidden);
  }
  show(on) {
    this.box.hidden = !on;
    this.button.setAttribute('aria-expanded', String(on));
    try { localStorage.setItem(KEPT, on ? 'ja' : 'nein'); } catch { /* not kept */ }
    if (on) this.draw();
  }
  // At each wait for a key: the table as it is now, the state a run is in.
  follow(screen) {
    const run = screen.text[0].startsWith(RUN_SCREEN) ? /Zustand:\s*(\d+)/.exec(screen.text[2]) : null;
    this.state = run ? run[1] : null;
    if (!this.box.hidden) this.draw();
  }
  draw() {
    // The loader names the call before the program is there.
    if (!Module.calledRun) return;
    const dot = Module.UTF8ToString(Module._tmsim_web_dot());
    this.queue = this.queue.then(() => this.render(dot)).catch(() => {
      status('Das Zustandsdiagramm kann nicht gezeichnet werden (Graphviz nicht geladen).');
    });
  }
  async render(dot) {
    if (dot !== this.dot) {
      this.viz ??= await (await import('./viz.js')).instance();
      const svg = this.viz.renderSVGElement(dot);
      const states = svg.querySelectorAll('g.node').length - 1;  // less the start arrow's tail
      svg.setAttribute('role', 'img');
      svg.setAttribute('aria-label', `Zustandsdiagramm, ${states} Zustände`);
      svg.removeAttribute('width');
      svg.removeAttribute('height');
      this.box.replaceChildren(svg);
      this.dot = dot;
    }
    for (const node of this.box.querySelectorAll('g.node')) {
      node.classList.toggle('current', node.querySelector('title')?.textContent === `s${this.state}`);
    }
  }
}
