// The 80 x 25 grid the program paints, and its cells read back as text.

export const COLS = 80;
export const ROWS = 25;

export class Grid {
  constructor(element) {
    this.rows = [];
    for (let r = 0; r < ROWS; r++) {
      const row = document.createElement('div');
      row.textContent = ' '.repeat(COLS);
      row.className = 'f7 b0';
      // The image's name and the live region speak for the rows.
      row.setAttribute('aria-hidden', 'true');
      element.appendChild(row);
      this.rows.push(row);
    }
    this.last = new Uint32Array(COLS * ROWS).fill(0xffffffff);
    this.cursor = { col: 0, row: 0 };
  }

  // Cells are code point << 8 | background << 4 | foreground; col and row from 1.
  paint(cells, col, row) {
    for (let r = 0; r < ROWS; r++) {
      const cursorHere = r + 1 === row || r + 1 === this.cursor.row;
      if (!cursorHere && !this.rowChanged(cells, r)) continue;
      this.paintRow(cells, r, r + 1 === row ? col - 1 : -1);
    }
    this.last.set(cells);
    this.cursor = { col, row };
  }

  rowChanged(cells, r) {
    for (let i = r * COLS; i < (r + 1) * COLS; i++) {
      if (cells[i] !== this.last[i]) return true;
    }
    return false;
  }

  // One span per run of cells in the same colours; the cursor's cell has its own.
  paintRow(cells, r, cursorCol) {
    const spans = [];
    let c = 0;
    while (c < COLS) {
      const attr = cells[r * COLS + c] & 0xff;
      let end = c + 1;
      if (c !== cursorCol) {
        while (end < COLS && end !== cursorCol && (cells[r * COLS + end] & 0xff) === attr) end++;
      }
      let text = '';
      for (let i = c; i < end; i++) text += String.fromCodePoint(cells[r * COLS + i] >>> 8);
      const span = document.createElement('span');
      span.className = `f${attr & 15} b${attr >> 4}` + (c === cursorCol ? ' cursor' : '');
      span.textContent = text;
      spans.push(span);
      c = end;
    }
    this.rows[r].replaceChildren(...spans);
    this.rows[r].className = '';
  }

  // What the grid shows now, as readScreen gives it.
  read() {
    return readScreen(this.last);
  }
}

// Rows of text and rows of inverse flags, from the cells the program painted.
export function readScreen(cells) {
  const text = [];
  const inverse = [];
  for (let r = 0; r < ROWS; r++) {
    let t = '';
    const inv = [];
    for (let c = 0; c < COLS; c++) {
      const cell = cells[r * COLS + c];
      t += String.fromCodePoint(cell >>> 8);
      inv.push((cell & 0xff) === 0x70);
    }
    text.push(t);
    inverse.push(inv);
  }
  return { text, inverse };
}

// The prompt line: row 10 beside the table, where questions and names are asked.
export function promptLine(screen) {
  return screen.text[9].slice(56);
}
