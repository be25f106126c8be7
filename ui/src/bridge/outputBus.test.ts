// @vitest-environment jsdom
import { bytesToBase64, installBridge, listen } from './bridge';
import { OutputBus } from './outputBus';

installBridge();

function emit(events: Array<[string, unknown]>): void {
  window.__nolvi_deliver!(events);
}

function data(id: string, text: string): [string, unknown] {
  return ['pty:data', { id, dataB64: bytesToBase64(new TextEncoder().encode(text)) }];
}

const decode = (chunks: Uint8Array[]) => chunks.map((c) => new TextDecoder().decode(c));

describe('OutputBus', () => {
  let bus: OutputBus;
  let id: string;
  beforeEach(async () => {
    bus = new OutputBus(listen, 10);
    id = crypto.randomUUID(); // fresh id per case: the bridge's listeners outlive a bus
    await bus.start();
  });

  it('shares one start between concurrent callers', async () => {
    const fresh = new OutputBus();
    const a = fresh.start();
    expect(fresh.start()).toBe(a);
    await a;
    await expect(fresh.start()).resolves.toBeUndefined();
  });

  it('replays output that came before the view, in order, then goes live', () => {
    emit([data(id, 'one'), data(id, 'two'), data('other', 'x')]);
    const seen: Uint8Array[] = [];
    bus.subscribe(id, (c) => seen.push(c), () => seen.push(new TextEncoder().encode('<exit>')));
    emit([data(id, 'three')]);
    expect(decode(seen)).toEqual(['one', 'two', 'three']);
  });

  it('keeps bytes as sent, also a UTF-8 sequence split across chunks', () => {
    const bytes = new TextEncoder().encode('é'); // C3 A9
    emit([
      ['pty:data', { id, dataB64: bytesToBase64(bytes.subarray(0, 1)) }],
      ['pty:data', { id, dataB64: bytesToBase64(bytes.subarray(1)) }],
    ]);
    const seen: number[] = [];
    bus.subscribe(id, (c) => seen.push(...c), () => {});
    expect(seen).toEqual([0xc3, 0xa9]);
  });

  it.each<[string, string, Record<string, unknown>, string]>([
    ['output a reconnection lost', 'pty:gap', { lostBytes: 3 * 1024 * 1024 }, '[3.0 MiB of output lost while reconnecting]'],
    ['keys the machine did not send', 'pty:unsent', { machine: 'build' }, '[keys typed while reconnecting were not sent]'],
  ])('marks %s where it happened, and carries on after it', (_, event, payload, notice) => {
    bus = new OutputBus(listen, 1000);
    return bus.start().then(() => {
      emit([data(id, 'before'), [event, { id, ...payload }], data(id, 'after')]);
      const seen: Uint8Array[] = [];
      bus.subscribe(id, (c) => seen.push(c), () => {});
      const text = decode(seen);
      expect(text[0]).toBe('before');
      expect(text[1]).toContain(notice);
      expect(text[2]).toBe('after');
    });
  });

  it('reports an exit that came before the view once, after the output', () => {
    emit([data(id, 'bye'), ['pty:exit', { id }]]);
    const seen: string[] = [];
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => seen.push('<exit>'));
    expect(seen).toEqual(['bye', '<exit>']);
  });

  it('keeps only the newest chunks within the bound', () => {
    emit([data(id, 'aaaa'), data(id, 'bbbb'), data(id, 'cccc'), data(id, 'dd')]);
    expect(bus.backlogSize(id)).toBe(10);
    const seen: Uint8Array[] = [];
    bus.subscribe(id, (c) => seen.push(c), () => {});
    expect(decode(seen)).toEqual(['bbbb', 'cccc', 'dd']);
  });

  it('keeps a single chunk larger than the bound', () => {
    emit([data(id, 'short'), data(id, 'a very long chunk')]);
    const seen: Uint8Array[] = [];
    bus.subscribe(id, (c) => seen.push(c), () => {});
    expect(decode(seen)).toEqual(['a very long chunk']);
  });

  it('stays bounded and ordered over many chunks', () => {
    const big = new OutputBus(listen, 1000);
    return big.start().then(() => {
      for (let i = 0; i < 5000; i++) emit([data(id, String(i % 10))]);
      const seen: Uint8Array[] = [];
      big.subscribe(id, (c) => seen.push(c), () => {});
      expect(seen.length).toBe(1000);
      expect(decode(seen).join('')).toBe('0123456789'.repeat(100));
    });
  });

  it('unsubscribes exactly the handlers it was given', () => {
    const seen: string[] = [];
    const handler = (c: Uint8Array) => seen.push(new TextDecoder().decode(c));
    const first = bus.subscribe(id, handler, () => {});
    bus.subscribe(id, handler, () => {});
    first();
    emit([data(id, 'x')]);
    expect(seen).toEqual(['x']);
  });

  it('forgets a cleared session, and keeps later events for it apart', () => {
    const seen: string[] = [];
    emit([data(id, 'old')]);
    bus.subscribe(id, (c) => seen.push(new TextDecoder().decode(c)), () => seen.push('<exit>'));
    bus.clear(id);
    emit([['pty:exit', { id }]]);
    expect(seen).toEqual(['old']);
    expect(bus.backlogSize(id)).toBe(0);
  });

  it.each([
    ['malformed Base64', { id: 'h', dataB64: '%%%' }],
    ['missing payload', null],
  ])('a %s does not stop the rest of the batch', (_, payload) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    emit([['pty:data', payload], data(id, 'after')]);
    const seen: Uint8Array[] = [];
    bus.subscribe(id, (c) => seen.push(c), () => {});
    expect(decode(seen)).toEqual(['after']);
  });
});

describe('OutputBus with a replay of the newest output only', () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  const ending = (id: string, text: string, end: number): [string, unknown] => [
    'pty:data',
    { id, dataB64: bytesToBase64(encode(text)), end },
  ];
  // The session wrote "0123456789" so far; the replay is its last four bytes.
  const replay = { bytes: encode('6789'), end: 10 };
  const whole = (bus: OutputBus, id: string) =>
    new Promise<string>((resolve) =>
      bus.whenWhole(id, () => {
        const seen: Uint8Array[] = [];
        bus.subscribe(id, (c) => seen.push(c), () => {});
        resolve(decode(seen).join(''));
      }),
    );

  it.each([
    { backend: 'answers exactly up to the replay', older: { text: '012345', start: 0, end: 6 }, drawn: '0123456789ab' },
    { backend: 'lost its oldest bytes meanwhile', older: { text: '2345', start: 2, end: 6 }, drawn: '23456789ab' },
    // A backend that does not know the bound answers with everything it keeps.
    { backend: 'answers beyond the replay', older: { text: '0123456789a', start: 0, end: 11 }, drawn: '0123456789ab' },
    { backend: 'has nothing older any more', older: { text: '', start: 6, end: 6 }, drawn: '6789ab' },
  ])('joins the older output when the backend $backend, live output after the replay following it', async ({ older, drawn }) => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    let answer!: (part: { bytes: Uint8Array; start: number; end: number }) => void;
    const asked: number[] = [];
    bus.adopt(id, replay.bytes, null, replay.end, () => {
      asked.push(1);
      return new Promise((resolve) => (answer = resolve));
    });
    // The screen comes first; it knows output was left out.
    const screen: Uint8Array[] = [];
    let skipped = -1;
    bus.subscribe(id, (c) => screen.push(c), () => {}, { screenFirst: (n) => (skipped = n) });
    expect(decode(screen)).toEqual(['6789']);
    expect(skipped).toBeGreaterThan(0);
    const drawing = whole(bus, id);
    whole(bus, id); // a second view waiting asks nothing more
    // Output while the older part is on its way: a late copy of the replay's last bytes, then new ones.
    emit([ending(id, '89', 10), ending(id, 'a', 11), ending(id, 'b', 12)]);
    answer({ bytes: encode(older.text), start: older.start, end: older.end });
    expect(await drawing).toBe(drawn);
    expect(asked).toEqual([1]);
  });

  it('says where output between the older part and the replay was lost', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    bus.adopt(id, replay.bytes, null, replay.end, async () => ({ bytes: encode('0123'), start: 0, end: 4 }));
    expect(await whole(bus, id)).toMatch(/^0123\r\n.*\[1 KiB of output lost while reconnecting\].*\r\n6789$/s);
  });

  it('a view waits for nothing when the replay holds everything, or when the backend cannot answer', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const [all, failing] = [crypto.randomUUID(), crypto.randomUUID()];
    bus.adopt(all, encode('0123456789'), null, 10, () => Promise.reject(new Error('never asked')));
    expect(await whole(bus, all)).toBe('0123456789');
    bus.adopt(failing, replay.bytes, null, replay.end, () => Promise.reject(new Error('unknown session')));
    expect(await whole(bus, failing)).toBe('6789');
  });

  it('a session cleared while its older output is on its way stays cleared', async () => {
    const bus = new OutputBus(listen);
    await bus.start();
    const id = crypto.randomUUID();
    let answer!: (part: { bytes: Uint8Array; start: number; end: number }) => void;
    bus.adopt(id, replay.bytes, null, replay.end, () => new Promise((resolve) => (answer = resolve)));
    let told = false;
    bus.whenWhole(id, () => (told = true));
    bus.clear(id);
    answer({ bytes: encode('012345'), start: 0, end: 6 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(told).toBe(false);
    expect(bus.backlogSize(id)).toBe(0);
  });
});
