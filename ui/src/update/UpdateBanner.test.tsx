// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The bridge as the banner sees it: answers per command, and the progress listener.
const bridge = vi.hoisted(() => ({
  answers: {} as Record<string, () => Promise<unknown>>,
  calls: [] as string[],
  progress: null as ((payload: unknown) => void) | null,
}));
vi.mock('../bridge/bridge', () => ({
  invoke: (cmd: string) => {
    bridge.calls.push(cmd);
    return bridge.answers[cmd]?.() ?? Promise.resolve(null);
  },
  listen: async (_event: string, handler: (payload: unknown) => void) => {
    bridge.progress = handler;
    return () => (bridge.progress = null);
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

async function mount() {
  // A fresh module each time: the banner checks once per start.
  const { UpdateBanner } = await import('./UpdateBanner');
  await act(async () => root.render(<UpdateBanner />));
}

const text = () => host.querySelector('.update-banner')?.textContent?.replace(/\s+/g, ' ').trim() ?? null;
const button = (label: string) =>
  [...host.querySelectorAll('button')].find((b) => b.textContent === label || b.title === label);

beforeEach(() => {
  vi.resetModules();
  bridge.answers = { update_check: async () => ({ version: '1.0.0', notes: '', date: '' }) };
  bridge.calls = [];
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe('UpdateBanner', () => {
  it('shows nothing when there is no update or the check fails', async () => {
    bridge.answers.update_check = async () => null;
    await mount();
    expect(text()).toBeNull();
    bridge.answers.update_check = () => Promise.reject('offline');
    vi.resetModules();
    await mount();
    expect(text()).toBeNull();
  });

  it('offers the update and hides it when dismissed', async () => {
    await mount();
    expect(text()).toBe('⬇Update v1.0.0 availableInstall×');
    await act(async () => button('Dismiss until next launch')!.click());
    expect(text()).toBeNull();
  });

  it('shows progress, and offers Install again after a failure', async () => {
    let fail: (reason: string) => void = () => {};
    bridge.answers.update_install = () => new Promise((_, reject) => (fail = reject));
    await mount();
    await act(async () => button('Install')!.click());
    expect(text()).toBe('⬇Preparing update…');
    await act(async () => {
      bridge.progress!({ event: 'Started', contentLength: 200 });
      bridge.progress!({ event: 'Progress', chunkLength: 100 });
    });
    expect(text()).toBe('⬇Downloading update… 50%');
    await act(async () => fail('the update was not installed'));
    expect(text()).toBe('⬇Update v1.0.0 availableInstall×');
    expect(bridge.calls).not.toContain('app_restart');
    expect(bridge.progress).toBeNull();
  });

  it('restarts once the update is installed', async () => {
    await mount();
    await act(async () => button('Install')!.click());
    expect(bridge.calls).toEqual(['update_check', 'update_install', 'app_restart']);
  });
});
