import { createAppStore } from '../store';
import { findShortcut, keysMatch, type KeyPress } from './shortcuts';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe('keysMatch', () => {
  it.each<[string, KeyPress, boolean]>([
    ['Mod+F', press('f', { ctrlKey: true }), true],
    ['Mod+F', press('F', { metaKey: true }), true],
    ['Mod+F', press('f'), false],
    ['Mod+F', press('F', { ctrlKey: true, shiftKey: true }), false],
    ['Mod+F', press('g', { ctrlKey: true }), false],
    ['Mod+Shift+F', press('F', { ctrlKey: true, shiftKey: true }), true],
    ['Mod+Shift+F', press('f', { ctrlKey: true }), false],
    ['Escape', press('Escape'), true],
    ['Escape', press('Escape', { ctrlKey: true, shiftKey: true }), true],
    ['Escape', press('Esc'), false],
  ])('%s against %o → %s', (keys, event, result) => {
    expect(keysMatch(keys, event)).toBe(result);
  });
});

describe('findShortcut', () => {
  let store: ReturnType<typeof createAppStore>;
  beforeEach(() => {
    store = createAppStore();
  });

  it('Mod+F with no active pane is left alone', () => {
    expect(findShortcut(press('f', { ctrlKey: true }), store.getState())).toBeUndefined();
  });

  it('Mod+F opens the search bar of the active pane', () => {
    store.setState({ activeId: 'pane-1' });
    findShortcut(press('f', { ctrlKey: true }), store.getState())!.perform(store.getState());
    expect(store.getState().searchVisibleFor).toBe('pane-1');
  });

  it('Escape does nothing in the grid', () => {
    expect(findShortcut(press('Escape'), store.getState())).toBeUndefined();
  });

  it.each(['maximized', 'fullscreen'] as const)('Escape leaves %s', (mode) => {
    store.setState({ focusMode: mode, focusId: 'pane-1', activeId: 'pane-1' });
    findShortcut(press('Escape'), store.getState())!.perform(store.getState());
    expect(store.getState()).toMatchObject({ focusMode: 'grid', focusId: null });
  });
});
