// @vitest-environment jsdom
import { bytesToBase64, installBridge, listen } from '../bridge/bridge';
import { AWAITED_ANSWER_MS, OutputBus } from '../bridge/outputBus';
import { IDLE_AFTER_MS } from './activity';
import { expectRedraw, outputHeld, REDRAW_MS, trackSessions } from './tracking';

installBridge();

const deliver = (events: Array<[string, unknown]>) => window.__nolvi_deliver!(events);
const data = (id: string, text: string): [string, unknown] => [
  'pty:data',
  { id, dataB64: bytesToBase64(new TextEncoder().encode(text)) },
];

describe('trackSessions', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('tracks bursts and exits of sessions that no view shows', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const reports: string[] = [];
    const stop = trackSessions(bus, {
      updateActivity: (id, activity) => reports.push(`${id} ${activity}`),
      markExited: (id, ending) => reports.push(`${id} exited ${JSON.stringify(ending)}`),
    });
    const id = crypto.randomUUID();
    deliver([data(id, 'a'), data(id, 'b')]);
    expect(reports).toEqual([`${id} working`]);
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    expect(reports).toEqual([`${id} working`, `${id} idle`]);

    deliver([data(id, 'c'), ['pty:exit', { id, code: 3 }], ['pty:exit', { id }]]);
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    // The exit ends the burst: no idle report after it, and one exit only.
    expect(reports).toEqual([`${id} working`, `${id} idle`, `${id} working`, `${id} exited {"code":3}`]);

    stop();
    deliver([data(id, 'd')]);
    expect(reports).toHaveLength(4);
  });

  it('an adopted session starts from its replay and drops what came before it', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    deliver([data(id, 'old')]); // already part of the replay
    bus.adopt(id, new TextEncoder().encode('replayed'), null);
    deliver([data(id, ' new')]);
    const seen: string[] = [];
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => seen.push('<exit>'));
    expect(seen).toEqual(['replayed', ' new']);
    const ended = crypto.randomUUID();
    bus.adopt(ended, new Uint8Array(), { signal: 9 });
    expect(bus.endingOf(ended)).toEqual({ signal: 9 });
  });

  it('the redraw after a resize does not make a quiet pane working; output after it does', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const reports: string[] = [];
    const stop = trackSessions(bus, { updateActivity: (_, activity) => reports.push(activity), markExited: () => undefined });
    const id = crypto.randomUUID();
    expectRedraw(id);
    deliver([data(id, '\r$ ')]);
    expect(reports).toEqual([]);
    vi.advanceTimersByTime(REDRAW_MS);
    deliver([data(id, 'output')]);
    expect(reports).toEqual(['working']);
    // A resize in the middle of a burst does not cut it short.
    expectRedraw(id);
    vi.advanceTimersByTime(IDLE_AFTER_MS - 1);
    deliver([data(id, 'more')]);
    vi.advanceTimersByTime(IDLE_AFTER_MS - 1);
    expect(reports).toEqual(['working']);
    stop();
  });

  it('a flood held back while its view catches up stays working, before and after its first chunk', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const reports: string[] = [];
    const stop = trackSessions(bus, { updateActivity: (id, activity) => reports.push(`${id} ${activity}`), markExited: () => undefined });
    const [flooding, pausedFirst] = [crypto.randomUUID(), crypto.randomUUID()];
    deliver([data(flooding, 'y\n'.repeat(1000))]);
    outputHeld(flooding, true);
    outputHeld(pausedFirst, true); // its view paused it before the bus heard of it
    deliver([data(pausedFirst, 'y\n')]);
    vi.advanceTimersByTime(5 * IDLE_AFTER_MS);
    expect(reports).toEqual([`${flooding} working`, `${pausedFirst} working`]);
    outputHeld(flooding, false);
    outputHeld(pausedFirst, false);
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    expect(reports.slice(2).sort()).toEqual([`${flooding} idle`, `${pausedFirst} idle`].sort());
    stop();
  });

  it('an adopted session keeps, by byte count, exactly the output its replay lacks, whenever it comes', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    const chunk = (text: string, end: number): [string, unknown] => ['pty:data', { ...(data(id, text)[1] as object), end }];
    // While the replay (up to byte 6) was on its way: one chunk inside it, one beyond it.
    deliver([chunk('bc', 6), chunk('de', 8)]);
    bus.adopt(id, new TextEncoder().encode('abc'), null, 6);
    // Late chunks from before the replay are dropped; new ones kept.
    deliver([chunk('c', 6), chunk('f', 9)]);
    const seen: string[] = [];
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => {});
    expect(seen).toEqual(['abc', 'de', 'f']);
  });

  it.each([
    { lines: 1, expected: ['l6'] },
    { lines: 2, expected: ['l5\nl6'] },
    { lines: 3, expected: ['l4\n', 'l5\nl6'] },
    { lines: 9, expected: ['l1\nl2\nl3\nl4\n', 'l5\nl6'] },
  ])('a view that keeps $lines line(s) is spared the stored output before them', async ({ lines, expected }) => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    bus.adopt(id, new TextEncoder().encode('l1\nl2\nl3\nl4\n'), null, 12);
    deliver([['pty:data', { ...(data(id, 'l5\nl6')[1] as object), end: 17 }]]);
    vi.advanceTimersByTime(AWAITED_ANSWER_MS + 1);
    const seen: string[] = [];
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => {}, { lines });
    expect(seen).toEqual(expected);
  });

  it('a view spared old output is first given the modes that output left in force', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    bus.adopt(id, new TextEncoder().encode('\x1b[?1049h\x1b[?2004hl1\nl2\nl3\n'), null, 27);
    const seen: string[] = [];
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => {}, { lines: 2 });
    expect(seen).toEqual(['\x1b[?1049h\x1b[?2004h', 'l3\n']);
  });

  it('output young enough to hold a question still waited on is drawn whole, however many lines it has', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    deliver([data(id, 'a\nb\nc\x1b[c')]);
    const seen: Array<[string, boolean]> = [];
    bus.subscribe(id, (c, stored) => seen.push([new TextDecoder().decode(c), stored]), () => {}, { lines: 1 });
    expect(seen).toEqual([['a\nb\nc\x1b[c', false]]);
  });
});
