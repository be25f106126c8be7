import type { IDisposable, ITerminalAddon } from '@xterm/xterm';
import { type GpuAddon, Renderers } from './renderer';

class FakeWebgl implements GpuAddon {
  disposed = false;
  private lost: Array<() => void> = [];
  constructor(private readonly failOnLoad = false) {}
  activate(): void {
    if (this.failOnLoad) throw new Error('WebGL2 not supported');
  }
  dispose(): void {
    this.disposed = true;
  }
  onContextLoss(listener: () => void): IDisposable {
    this.lost.push(listener);
    return { dispose: () => {} };
  }
  loseContext(): void {
    for (const listener of this.lost) listener();
  }
}

class FakeTerm {
  loaded: ITerminalAddon[] = [];
  loadAddon(addon: ITerminalAddon): void {
    addon.activate(this as never);
    this.loaded.push(addon);
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('Renderers', () => {
  it('stays on the DOM renderer without a GPU or when the question fails', async () => {
    for (const ask of [() => Promise.resolve(false), () => Promise.reject(new Error('no bridge'))]) {
      const term = new FakeTerm();
      new Renderers(ask, async () => new FakeWebgl()).attach(term);
      await settle();
      expect(term.loaded).toEqual([]);
    }
  });

  it('uses WebGL with a GPU and drops it at once on context loss, also for later terminals', async () => {
    const addons: FakeWebgl[] = [];
    const renderers = new Renderers(
      () => Promise.resolve(true),
      async () => {
        const addon = new FakeWebgl();
        addons.push(addon);
        return addon;
      },
    );
    const first = new FakeTerm();
    renderers.attach(first);
    await settle();
    expect(first.loaded).toEqual([addons[0]]);
    addons[0].loseContext();
    expect(addons[0].disposed).toBe(true);
    const later = new FakeTerm();
    renderers.attach(later);
    await settle();
    expect(later.loaded).toEqual([]);
  });

  it('falls back when no WebGL context can be made', async () => {
    const addon = new FakeWebgl(true);
    const term = new FakeTerm();
    new Renderers(() => Promise.resolve(true), async () => addon).attach(term);
    await settle();
    expect(term.loaded).toEqual([]);
    expect(addon.disposed).toBe(true);
  });

  it('does nothing for a terminal disposed before the answer came', async () => {
    const term = new FakeTerm();
    new Renderers(() => Promise.resolve(true), async () => new FakeWebgl()).attach(term).dispose();
    await settle();
    expect(term.loaded).toEqual([]);
  });
});
