// @vitest-environment jsdom
// A session's bytes through the real bus, the page's feeder and a headless
// xterm.js: the terminal answers questions in live output, never those in
// output drawn again from storage, while key presses always go through.
import { Terminal } from '@xterm/headless';
import { bytesToBase64, installBridge, listen } from '../bridge/bridge';
import { AWAITED_ANSWER_MS, BACKLOG_LIMIT, OutputBus } from '../bridge/outputBus';
import { handleClipboardWrites } from './clipboardWrite';
import { OutputFeeder, pageClock } from './outputFeeder';
import { CHANGE_EVERY_MS, SessionStream, type StreamOptions } from './sessionStream';

installBridge();

const DEVICE_ATTRIBUTES = '\x1b[c';
const DEVICE_ANSWER = '\x1b[?1;2c';
const CURSOR_POSITION = '\x1b[6n';
const POSITION_ANSWER = /^\x1b\[\d+;\d+R$/;

async function session() {
  const clock = { now: 0 };
  const bus = new OutputBus(listen, BACKLOG_LIMIT, () => clock.now);
  await bus.start();
  const id = crypto.randomUUID();
  const feeder = new OutputFeeder(pageClock);
  const sent: string[] = [];
  const decoder = new TextDecoder();
  /** A fresh view: a new terminal and its stream, as a pane mounting. */
  const view = (options: StreamOptions = {}) => {
    const term = new Terminal({ allowProposedApi: true, cols: 80, rows: 10, scrollback: 5000 });
    const stream = new SessionStream(id, term, feeder.attach(term), bus, {
      send: (bytes) => sent.push(decoder.decode(bytes)),
      pause() {},
      resume() {},
    }, options);
    return { term, stream };
  };
  const output = (text: string) =>
    window.__nolvi_deliver!([['pty:data', { id, dataB64: bytesToBase64(new TextEncoder().encode(text)) }]]);
  /** Asks where the cursor is in live output and waits for the answer: everything before it has been parsed. */
  const settled = async () => {
    const before = sent.filter((s) => POSITION_ANSWER.test(s)).length;
    output(CURSOR_POSITION);
    await vi.waitFor(() => expect(sent.filter((s) => POSITION_ANSWER.test(s)).length).toBe(before + 1));
  };
  return { clock, bus, id, sent, view, output, settled };
}

describe('SessionStream', () => {
  it('answers a question in live output', async () => {
    const s = await session();
    s.view();
    s.output(DEVICE_ATTRIBUTES);
    await vi.waitFor(() => expect(s.sent).toEqual([DEVICE_ANSWER]));
  });

  it.each<[string, (s: Awaited<ReturnType<typeof session>>) => Promise<void>]>([
    [
      'drawn before by a view now gone (a workspace switched away and back)',
      async (s) => {
        const first = s.view();
        s.output(DEVICE_ATTRIBUTES);
        await s.settled();
        first.stream.dispose();
        s.sent.length = 0;
      },
    ],
    [
      'kept from the page before this one',
      async (s) => s.bus.adopt(s.id, new TextEncoder().encode(`before${DEVICE_ATTRIBUTES}`), null),
    ],
    [
      'come long before its first view',
      async (s) => {
        s.output(DEVICE_ATTRIBUTES);
        s.clock.now += AWAITED_ANSWER_MS + 1;
      },
    ],
  ])('does not answer stored output %s, and answers live output after it', async (_, before) => {
    const s = await session();
    await before(s);
    s.view();
    await s.settled();
    expect(s.sent).toEqual([expect.stringMatching(POSITION_ANSWER)]);
  });

  it('answers output that came just before its first view: its program may be waiting', async () => {
    const s = await session();
    s.output(DEVICE_ATTRIBUTES);
    s.clock.now += AWAITED_ANSWER_MS / 2;
    s.view();
    await vi.waitFor(() => expect(s.sent).toEqual([DEVICE_ANSWER]));
  });

  it('passes a key press on while stored output is being drawn, and nothing else', async () => {
    const s = await session();
    s.bus.adopt(s.id, new TextEncoder().encode(DEVICE_ATTRIBUTES), null);
    const { term, stream } = s.view();
    stream.keyPressed();
    term.input('k');
    await Promise.resolve();
    term.input('\x1b[I');
    await s.settled();
    expect(s.sent).toEqual(['k', expect.stringMatching(POSITION_ANSWER)]);
  });

  it('copies to the clipboard from live output only, not from output drawn again', async () => {
    const s = await session();
    const copy = (text: string) => `\x1b]52;c;${btoa(text)}\x07`;
    s.bus.adopt(s.id, new TextEncoder().encode(copy('copied long ago')), null);
    const { term, stream } = s.view();
    const copied: string[] = [];
    handleClipboardWrites(term.parser, (text) => copied.push(text), () => stream.drawingStored);
    s.output(copy('copied now'));
    await s.settled();
    expect(copied).toEqual(['copied now']);
  });

  it('keeps stored and live output in separate writes, so live answers survive a busy start', async () => {
    const s = await session();
    // Two stored chunks: the first goes to the terminal at once, the second waits in the feeder.
    s.output('old');
    s.output(DEVICE_ATTRIBUTES);
    s.clock.now += AWAITED_ANSWER_MS + 1;
    s.view();
    // Arrives while the stored part still waits to be parsed.
    s.output(DEVICE_ATTRIBUTES);
    await vi.waitFor(() => expect(s.sent).toEqual([DEVICE_ANSWER]));
  });

  it('tells its watchers of output at most once per period, and nothing while none comes', async () => {
    const s = await session();
    const { stream } = s.view();
    let told = 0;
    stream.watch(() => told++);
    const period = () => new Promise((resolve) => setTimeout(resolve, CHANGE_EVERY_MS + 50));
    for (const text of ['a', 'b', 'c']) s.output(text);
    await period();
    expect(told).toBe(1);
    await period();
    expect(told).toBe(1);
  });

  it.each([
    { replay: 'whole', newest: Infinity },
    // The history's older part is asked for when the terminal filled out of sight wants it.
    { replay: 'of the newest output only', newest: 64 * 1024 },
  ])('draws a long replay ($replay) screen first, and a terminal filled out of sight takes over with nothing doubled or lost', async ({ newest }) => {
    const s = await session();
    const copy = (text: string) => `\x1b]52;c;${btoa(text)}\x07`;
    const history = Array.from({ length: 4000 }, (_, i) => `line ${i} of the history\r\n`).join('');
    const bytes = new TextEncoder().encode(`${DEVICE_ATTRIBUTES}${copy('copied long ago')}${history}`);
    const from = Math.max(0, bytes.length - newest);
    s.bus.adopt(s.id, bytes.subarray(from), null, bytes.length, async () => ({ bytes: bytes.subarray(0, from), start: 0, end: from }));
    const shown = s.view({ screenFirst: true });
    expect(shown.stream.skipped).toBeGreaterThan(0);
    await vi.waitFor(() => expect(shown.stream.settled).toBe(true));
    await new Promise<void>((resolve) => s.bus.whenWhole(s.id, resolve));
    const filler = s.view({ hidden: true });
    const copied: string[] = [];
    handleClipboardWrites(filler.term.parser, (text) => copied.push(text), () => filler.stream.drawingStored);
    // Live output while the history is drawn: the shown terminal answers it, once.
    s.output(`live 1\r\n${DEVICE_ATTRIBUTES}`);
    await vi.waitFor(() => expect(shown.stream.settled && filler.stream.settled).toBe(true));
    expect(s.sent).toEqual([DEVICE_ANSWER]);
    expect(screen(filler.term)).toEqual(screen(shown.term));
    shown.stream.dispose();
    filler.stream.promote();
    s.output(`live 2\r\n${DEVICE_ATTRIBUTES}`);
    await vi.waitFor(() => expect(s.sent).toEqual([DEVICE_ANSWER, DEVICE_ANSWER]));
    // Everything once, in order, history included; what it copied was copied when it came.
    const lines = text(filler.term);
    expect(lines.filter((line) => line.startsWith('line '))).toEqual(Array.from({ length: 4000 }, (_, i) => `line ${i} of the history`));
    expect(lines.filter((line) => line.startsWith('live '))).toEqual(['live 1', 'live 2']);
    expect(copied).toEqual([]);
  });

  it('a terminal drawn out of sight sends nothing, not even keys, until it takes over', async () => {
    const s = await session();
    const { term, stream } = s.view({ hidden: true });
    s.output(DEVICE_ATTRIBUTES);
    await vi.waitFor(() => expect(stream.settled).toBe(true));
    stream.keyPressed();
    term.input('k');
    stream.typed(new TextEncoder().encode('x'));
    expect(s.sent).toEqual([]);
    stream.promote();
    stream.keyPressed();
    term.input('k');
    expect(s.sent).toEqual(['k']);
  });
});

/** Every line the terminal holds, scrollback included. */
function text(term: Terminal): string[] {
  const buffer = term.buffer.active;
  return Array.from({ length: buffer.length }, (_, y) => buffer.getLine(y)?.translateToString(true) ?? '');
}

/** The rows on screen and the cursor. */
function screen(term: Terminal): unknown {
  const buffer = term.buffer.active;
  return { rows: text(term).slice(buffer.baseY), cursor: [buffer.cursorX, buffer.cursorY] };
}
