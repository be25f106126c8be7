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
