// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { useAppStore } from '../store';
import { backend, resetStore } from '../store/testing/fakeBackend';
import { FirstRunGuide } from './FirstRunGuide';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let closed: number;

const title = () => container.querySelector('h2')?.textContent;
const buttons = () => [...container.querySelectorAll('button')].map((b) => b.textContent);
const click = (text: string) =>
  act(async () => {
    const button = [...container.querySelectorAll('button')].find((b) => b.textContent === text);
    if (!button) throw new Error(`no button ${text} in ${buttons().join(', ')}`);
    button.click();
  });

beforeEach(() => {
  resetStore(useAppStore);
  closed = 0;
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(<FirstRunGuide onClose={() => closed++} />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const press = (key: string, shiftKey = false) =>
  act(async () => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
  });

describe('FirstRunGuide', () => {
  it('holds the keyboard: Tab goes round its buttons, Escape closes it as Skip does', async () => {
    expect(document.activeElement?.getAttribute('role')).toBe('dialog');
    await press('Tab');
    expect(document.activeElement?.textContent).toBe('Skip');
    await press('Tab', true);
    expect(document.activeElement?.textContent).toBe('Next →');
    await press('Tab');
    expect(document.activeElement?.textContent).toBe('Skip');
    await press('Escape');
    expect(useAppStore.getState().settings.onboarded).toBe(true);
    expect(closed).toBe(1);
  });

  it('walks four steps with Back, and the last one marks the user onboarded', async () => {
    expect(title()).toBe('Welcome to Nolvi');
    expect(buttons()).toEqual(['Skip', 'Next →']);
    await click('Next →');
    expect(title()).toBe('Pick your project folder');
    expect(buttons()).toEqual(['📁~', 'Skip', '← Back', 'Pick a folder first']);
    await click('← Back');
    expect(title()).toBe('Welcome to Nolvi');
    await click('Next →');
    await act(async () => useAppStore.getState().setCurrentCwd('/home/u/api'));
    expect(buttons()).toContain('Use this folder →');
    await click('Use this folder →');
    expect(title()).toBe('Spawn your first Claude');
    await click('+ Spawn Claude');
    expect(title()).toBe('Keyboard shortcuts to remember');
    expect(container.textContent).toContain('Ctrl+Shift+BToggle sidebar');
    expect(useAppStore.getState().settings.onboarded).toBe(false);
    await click("I'm ready →");
    expect(useAppStore.getState().settings.onboarded).toBe(true);
    expect(closed).toBe(1);
  });

  it('waits for the spawn before moving on', async () => {
    let finish!: () => void;
    backend.on('pty_spawn', (a) => new Promise((resolve) => (finish = () => resolve({ id: 'p1', ...a }))));
    await click('Next →');
    await click('Pick a folder first');
    await click('+ Spawn Claude');
    expect(title()).toBe('Spawn your first Claude');
    expect([...container.querySelectorAll('button')].find((b) => b.textContent === '+ Spawn Claude')?.disabled).toBe(true);
    await act(async () => finish());
    expect(title()).toBe('Keyboard shortcuts to remember');
    expect(useAppStore.getState().order).toEqual(['p1']);
  });

  it('a failed spawn is reported and the guide still moves on', async () => {
    backend.on('pty_spawn', () => {
      throw 'spawn failed: No such file or directory';
    });
    await click('Next →');
    await click('Pick a folder first');
    await click('+ Spawn Claude');
    expect(backend.argsOf('dialog_message')[0].text).toMatch(/^Failed to start claude:/);
    expect(title()).toBe('Keyboard shortcuts to remember');
  });

  it('with sessions running the spawn step only counts them', async () => {
    await act(async () => void (await useAppStore.getState().spawn({ label: 'a', cwd: '/w', kind: 'shell' })));
    await click('Next →');
    await click('Pick a folder first');
    expect(container.textContent).toContain('✓ You already have 1 running.');
    await click('Next →');
    expect(title()).toBe('Keyboard shortcuts to remember');
    expect(backend.argsOf('pty_spawn')).toHaveLength(1);
  });

  it('"Skip" marks onboarded and closes from any step', async () => {
    await click('Next →');
    await click('Skip');
    expect(useAppStore.getState().settings.onboarded).toBe(true);
    expect(closed).toBe(1);
  });
});
