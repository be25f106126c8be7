// What programs may send a pane, normal and hostile, against a headless
// xterm.js with the pane's handlers installed.
import { Terminal } from '@xterm/headless';
import { ProgressAddon } from '@xterm/addon-progress';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { bytesToBase64 } from '../bridge/bridge';
import { CLIPBOARD_LIMIT, clipboardText, handleClipboardWrites } from './clipboardWrite';
import { cleanTitle, TITLE_LIMIT } from './paneTitle';

type HeadlessAddon = Parameters<Terminal['loadAddon']>[0];

const b64 = (text: string | number[]) =>
  bytesToBase64(typeof text === 'string' ? new TextEncoder().encode(text) : Uint8Array.from(text));

function headless() {
  const term = new Terminal({ allowProposedApi: true, cols: 80, rows: 10 });
  const copied: string[] = [];
  const titles: string[] = [];
  const replies: string[] = [];
  handleClipboardWrites(term.parser, (text) => copied.push(text));
  term.onTitleChange((title) => titles.push(cleanTitle(title)));
  term.onData((data) => replies.push(data));
  const progress = new ProgressAddon();
  term.loadAddon(progress as unknown as HeadlessAddon);
  const write = (data: string) => new Promise<void>((resolve) => term.write(data, resolve));
  const lineText = (y: number) => term.buffer.active.getLine(y)?.translateToString(true) ?? '';
  return { term, copied, titles, replies, progress, write, lineText };
}

describe('escape sequences from programs', () => {
  it('copies OSC 52 text and never answers a read', async () => {
    const t = headless();
    await t.write(`\x1b]52;c;${b64('hello ⏵ world')}\x07`);
    await t.write('\x1b]52;c;?\x07');
    await t.write('\x1b]52;p;?\x1b\\');
    expect(t.copied).toEqual(['hello ⏵ world']);
    expect(t.replies).toEqual([]);
  });

  const big = 'x'.repeat(CLIPBOARD_LIMIT + 1);
  const hostile: Array<[string, string]> = [
    ['OSC 52 payload that is not Base64', '\x1b]52;c;not base64!!\x07'],
    ['OSC 52 payload with bad padding', '\x1b]52;c;aGVsbG8\x07'],
    ['OSC 52 text over the limit', `\x1b]52;c;${b64(big)}\x07`],
    ['OSC 52 bytes that are not UTF-8', `\x1b]52;c;${b64([0xff, 0xfe, 0x41])}\x07`],
    ['OSC 52 binary with a NUL', `\x1b]52;c;${b64([0x41, 0, 0x42])}\x07`],
    ['OSC 52 without a selection', `\x1b]52;${b64('x')}\x07`],
    ['OSC 8 link to javascript:', '\x1b]8;;javascript:alert(1)\x07click\x1b]8;;\x07'],
    ['OSC 8 link to file:', '\x1b]8;;file:///etc/passwd\x07click\x1b]8;;\x07'],
    ['title of 100 KB', `\x1b]0;${'t'.repeat(100 * 1024)}\x07`],
    ['unterminated OSC', `\x1b]2;${'u'.repeat(50_000)}`],
    ['OSC 9;4 with nonsense values', '\x1b]9;4;7;-5\x07\x1b]9;4;1;99999\x07'],
  ];
  it.each(hostile)('survives %s and goes on parsing', async (_name, sequence) => {
    const t = headless();
    await t.write(sequence);
    // Whatever came before, a terminator and later text still reach the screen.
    await t.write('\x07\x1b\\\r\nafter');
    expect(t.lineText(t.term.buffer.active.cursorY)).toBe('after');
    expect(t.copied).toEqual([]);
    expect(t.replies).toEqual([]);
    for (const title of t.titles) expect(Array.from(title).length).toBeLessThanOrEqual(TITLE_LIMIT);
    expect(t.progress.progress.value).toBeLessThanOrEqual(100);
    // A megabyte through the parser takes seconds on a busy test machine.
  }, 60_000);

  it('takes a program title as it is shown, and cuts a huge one', async () => {
    const t = headless();
    await t.write('\x1b]0;⠋ codex · fix the tests\x07');
    await t.write(`\x1b]2;${'é'.repeat(100 * 1024)}\x07`);
    expect(t.titles).toEqual(['⠋ codex · fix the tests', 'é'.repeat(TITLE_LIMIT)]);
  });

  it.each([
    ['  spaced   out  ', 'spaced out'],
    ['line\nbreak\ttab', 'line break tab'],
    ['c1\u0085\u009bcontrols\u007f', 'c1 controls'],
    ['\u0007\u001b', ''],
    ['😀'.repeat(TITLE_LIMIT + 1), '😀'.repeat(TITLE_LIMIT)],
  ])('cleans the title %j', (raw, shown) => {
    expect(cleanTitle(raw)).toBe(shown);
  });

  it('reports OSC 9;4 progress', async () => {
    const t = headless();
    const seen: Array<[number, number]> = [];
    t.progress.onChange(({ state, value }) => seen.push([state, value]));
    await t.write('\x1b]9;4;1;40\x07\x1b]9;4;3\x07\x1b]9;4;2;70\x07\x1b]9;4;0\x07');
    expect(seen).toEqual([
      [1, 40],
      [3, 40],
      [2, 70],
      [0, 0],
    ]);
  });

  it('gives wide characters two cells once the Unicode 11 widths are active', async () => {
    const t = headless();
    t.term.loadAddon(new Unicode11Addon() as unknown as HeadlessAddon);
    t.term.unicode.activeVersion = '11';
    const cases: Array<[string, number]> = [
      ['😀a', 2],
      ['漢a', 2],
      ['⏵⏵a', 2],
      ['⎿ a', 2],
    ];
    for (const [text, column] of cases) {
      await t.write(`\x1b[2J\x1b[H${text}`);
      const line = t.term.buffer.active.getLine(0)!;
      expect(line.getCell(column)?.getChars(), text).toBe('a');
    }
  });
});

describe('clipboardText', () => {
  it.each([
    ['c;' + b64('plain'), 'plain'],
    [';' + b64('no selection named'), 'no selection named'],
    ['c;', null],
    ['c;?', null],
    ['c;====', null],
  ])('%s → %s', (body, expected) => {
    expect(clipboardText(body)).toBe(expected);
  });

  it('keeps text of exactly the limit', () => {
    expect(clipboardText('c;' + b64('y'.repeat(CLIPBOARD_LIMIT)))?.length).toBe(CLIPBOARD_LIMIT);
  });
});
