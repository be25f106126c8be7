import { FRAME_FALLBACK_MS, keepFramesComing, type FrameHost } from './frames';

/** A window whose compositor frames and timers come only when the test says. */
class ManualWindow implements FrameHost {
  time = 0;
  private frames = new Map<number, FrameRequestCallback>();
  private timers = new Map<number, { due: number; task: () => void }>();
  private last = 0;

  requestAnimationFrame(callback: FrameRequestCallback): number {
    this.frames.set(++this.last, callback);
    return this.last;
  }
  cancelAnimationFrame(handle: number): void {
    this.frames.delete(handle);
  }
  setTimeout(task: () => void, ms: number): number {
    this.timers.set(++this.last, { due: this.time + ms, task });
    return this.last;
  }
  clearTimeout(handle: number): void {
    this.timers.delete(handle);
  }
  performance = { now: () => this.time };

  /** The compositor shows a frame. */
  frame(): void {
    const callbacks = [...this.frames.values()];
    this.frames.clear();
    for (const callback of callbacks) callback(this.time);
  }
  advance(ms: number): void {
    this.time += ms;
    for (const [handle, { due, task }] of [...this.timers]) {
      if (due > this.time) continue;
      this.timers.delete(handle);
      task();
    }
  }
  get pendingFrames(): number {
    return this.frames.size;
  }
}

function setup() {
  const win = new ManualWindow();
  keepFramesComing(win);
  const ran: Array<[string, number]> = [];
  const request = (name: string) => win.requestAnimationFrame((time) => ran.push([name, time]));
  return { win, ran, request };
}

describe('keepFramesComing', () => {
  it.each([
    { compositor: 'shows frames', step: (win: ManualWindow) => (win.advance(16), win.frame()), at: 16 },
    { compositor: 'withholds frames', step: (win: ManualWindow) => win.advance(FRAME_FALLBACK_MS), at: FRAME_FALLBACK_MS },
  ])('runs every requested callback once when the compositor $compositor', ({ step, at }) => {
    const { win, ran, request } = setup();
    request('a');
    request('b');
    step(win);
    expect(ran).toEqual([
      ['a', at],
      ['b', at],
    ]);
    // Whichever came second finds nothing left to run.
    win.advance(FRAME_FALLBACK_MS);
    win.frame();
    expect(ran).toHaveLength(2);
    expect(win.pendingFrames).toBe(0);
  });

  it('waits for the compositor until the fallback is due', () => {
    const { win, ran, request } = setup();
    request('a');
    win.advance(FRAME_FALLBACK_MS - 1);
    expect(ran).toEqual([]);
    win.advance(1);
    expect(ran).toEqual([['a', FRAME_FALLBACK_MS]]);
  });

  it('keeps drawing frame after frame while the compositor stays silent', () => {
    const { win, ran } = setup();
    let frames = 0;
    const draw = () => {
      frames++;
      if (frames < 3) win.requestAnimationFrame(draw);
    };
    win.requestAnimationFrame(draw);
    win.advance(FRAME_FALLBACK_MS);
    expect(frames).toBe(1); // the one it asked for from inside waits for a frame of its own
    win.advance(FRAME_FALLBACK_MS);
    win.advance(FRAME_FALLBACK_MS);
    expect(frames).toBe(3);
    expect(ran).toEqual([]);
  });

  it('never runs a cancelled callback', () => {
    const { win, ran, request } = setup();
    const handle = request('cancelled');
    request('kept');
    win.cancelAnimationFrame(handle);
    win.frame();
    expect(ran.map(([name]) => name)).toEqual(['kept']);
  });

  it('runs the other callbacks of a frame when one throws, and still reports it', () => {
    const { win, ran, request } = setup();
    const reported: Array<() => void> = [];
    vi.stubGlobal('queueMicrotask', (task: () => void) => reported.push(task));
    try {
      win.requestAnimationFrame(() => {
        throw new Error('broken');
      });
      request('after');
      win.frame();
    } finally {
      vi.unstubAllGlobals();
    }
    expect(ran.map(([name]) => name)).toEqual(['after']);
    expect(reported).toHaveLength(1);
    expect(reported[0]).toThrow('broken');
  });
});
