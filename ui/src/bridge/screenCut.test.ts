// The tail a cut keeps, drawn after its prelude into a fresh terminal, must
// end on the screen the whole output ends on: checked with xterm.js itself.
import { Terminal } from '@xterm/headless';
import { FRESH_TAIL_BYTES, TAIL_BYTES, screenCut } from './screenCut';

const ROWS = 24;
const COLS = 80;
const encoder = new TextEncoder();

interface Screen {
  lines: string[];
  cursor: [number, number];
  buffer: string;
  modes: unknown;
  title: string;
}

async function draw(parts: Uint8Array[]): Promise<Screen> {
  const term = new Terminal({ rows: ROWS, cols: COLS, allowProposedApi: true, scrollback: 1000 });
  let title = '';
  term.onTitleChange((t) => (title = t));
  for (const part of parts) await new Promise<void>((resolve) => term.write(part, resolve));
  const buffer = term.buffer.active;
  const lines = Array.from({ length: ROWS }, (_, row) => {
    const line = buffer.getLine(buffer.baseY + row);
    if (!line) return '';
    // Text with each cell's colours, so a lost colour shows.
    let out = '';
    for (let x = 0; x < COLS; x++) {
      const cell = line.getCell(x);
      if (!cell) break;
      out += `${cell.getChars() || ' '}${cell.getFgColor()}.${cell.getBgColor()}.${cell.isBold()}|`;
    }
    return out;
  });
  const screen = { lines, cursor: [buffer.cursorX, buffer.cursorY] as [number, number], buffer: buffer.type, modes: { ...term.modes }, title };
  term.dispose();
  return screen;
}

async function drawnWholeAndCut(text: string) {
  const bytes = encoder.encode(text);
  const cut = screenCut(bytes, ROWS);
  if (!cut) throw new Error('expected a cut');
  const [whole, tail] = await Promise.all([draw([bytes]), draw([cut.prelude, bytes.subarray(cut.from)])]);
  return { whole, tail, cut, bytes };
}

const logLines = (count: number, from = 0) =>
  Array.from({ length: count }, (_, i) => `2026-01-01 INFO worker ${(from + i) % 97} processed item ${from + i}\r\n`).join('');
/** Enough output that it is never drawn whole. */
const LONG = Math.ceil((FRESH_TAIL_BYTES * 1.5) / 50);

describe('screenCut', () => {
  it('draws short output whole', () => {
    expect(screenCut(encoder.encode(logLines(10)))).toBeNull();
    expect(screenCut(new Uint8Array(TAIL_BYTES))).toBeNull();
  });

  it.each([
    ['plain lines', logLines(LONG)],
    ['a colour set long before the cut and reset after it', `\x1b[1;31m${logLines(LONG)}\x1b[0mdone`],
    ['colours set and reset on every line', Array.from({ length: LONG }, (_, i) => `\x1b[3${i % 8}m${i}\x1b[m line\r\n`).join('')],
    [
      'modes set long ago (keys, paste, mouse, cursor, keypad)',
      `\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002;1006h\x1b[?25l\x1b[4 q${logLines(LONG)}\x1b[?1002l`,
    ],
    ['a title set long ago', `\x1b]0;my title\x07${logLines(LONG)}`],
    [
      'a scroll region with lines scrolling inside it, under a status line',
      `\x1b[1;23r\x1b[23;1H${Array.from({ length: LONG / 100 }, (_, i) => `${logLines(100, i * 100)}\x1b7\x1b[24;1Hstatus ${i}\x1b8`).join('')}`,
    ],
    ['the alternate screen entered long ago and cleared since', `${logLines(LONG)}\x1b[?1049h\x1b[H\x1b[2J${'\x1b[5;5Hframe\x1b[1;1Htop'.repeat(10)}`],
    [
      'the alternate screen entered near the end, drawn by position',
      `${logLines(LONG)}\x1b[?1049h${Array.from({ length: 3000 }, (_, i) => `\x1b[${(i % ROWS) + 1};1Hrow ${i}\x1b[K`).join('')}`,
    ],
    ['a clear of the screen after a cursor home', `${logLines(LONG)}\x1b[H\x1b[2J${logLines(5)}`],
    ['a full reset', `\x1b[?2004h\x1b[31m${logLines(LONG)}\x1bc${logLines(30)}`],
    ['the alternate screen left again', `\x1b[?1049h${logLines(LONG)}\x1b[?1049l${logLines(LONG)}`],
    ['a line-drawing character set chosen long ago', `\x1b(0${logLines(LONG)}qqqq`],
  ])('keeps the screen of %s', async (_, text) => {
    const { whole, tail, cut, bytes } = await drawnWholeAndCut(text);
    expect(cut.from).toBeGreaterThan(0);
    expect(bytes.length - cut.from).toBeLessThanOrEqual(FRESH_TAIL_BYTES);
    expect(tail).toEqual(whole);
  });

  it('leaves a program redrawing its last lines in place its lines at the bottom', async () => {
    // An agent's prompt: three lines erased and written again, over and over.
    const frame = (i: number) => `\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K\r> thinking ${i}\r\n  tokens ${i}\r\n  esc to interrupt`;
    const text = `${logLines(40)}\r\n\r\n${Array.from({ length: 8000 }, (_, i) => frame(i)).join('')}`;
    const { whole, tail } = await drawnWholeAndCut(text);
    expect(tail.lines.slice(-3)).toEqual(whole.lines.slice(-3));
    expect(tail.cursor).toEqual(whole.cursor);
  });

  it.each([
    [10, 60],
    [24, 60],
    [50, 100],
  ])('cuts at a line boundary, keeping for %i rows %i lines', (rows, lines) => {
    const bytes = encoder.encode(logLines(LONG));
    const cut = screenCut(bytes, rows)!;
    expect(bytes[cut.from - 1]).toBe(0x0a);
    expect(bytes.subarray(cut.from).filter((b) => b === 0x0a).length).toBe(lines);
  });
});
