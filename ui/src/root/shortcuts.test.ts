import { shortcutAction, type KeyPress, type ShortcutAction } from './shortcuts';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});
const ctrl = (key: string, shiftKey = false) => press(key, { ctrlKey: true, shiftKey });
const cmd = (key: string, shiftKey = false) => press(key, { metaKey: true, shiftKey });

const grid = { activeId: null, focusMode: 'grid' } as const;
const active = { activeId: 'pane-1', focusMode: 'grid' } as const;
const maximized = { activeId: 'pane-1', focusMode: 'maximized' } as const;
const fullscreen = { activeId: 'pane-1', focusMode: 'fullscreen' } as const;

describe('shortcutAction', () => {
  it.each<[string, KeyPress, typeof grid | typeof active | typeof maximized | typeof fullscreen, ShortcutAction | null]>([
    ['Ctrl+B', ctrl('b'), grid, { type: 'toggleSidebar' }],
    ['Cmd+B', cmd('b'), grid, { type: 'toggleSidebar' }],
    ['Ctrl+Shift+B (Shift not examined)', ctrl('B', true), grid, { type: 'toggleSidebar' }],
    ['B alone', press('b'), grid, null],
    ['Ctrl+F with no active pane', ctrl('f'), grid, null],
    ['Ctrl+F with an active pane', ctrl('f'), active, { type: 'openPaneSearch', id: 'pane-1' }],
    ['Cmd+F upper case', cmd('F'), active, { type: 'openPaneSearch', id: 'pane-1' }],
    ['Ctrl+Shift+F', ctrl('F', true), grid, { type: 'open', view: 'search' }],
    ['Ctrl+Shift+F with an active pane', ctrl('F', true), active, { type: 'open', view: 'search' }],
    ['Ctrl+Y', ctrl('y'), grid, { type: 'open', view: 'history' }],
    ['Ctrl+Shift+Y', ctrl('Y', true), grid, null],
    ['Ctrl+U', ctrl('u'), grid, { type: 'open', view: 'usage' }],
    ['Ctrl+Shift+U', ctrl('U', true), grid, null],
    ['Ctrl+,', ctrl(','), grid, { type: 'open', view: 'settings' }],
    ['Cmd+,', cmd(','), grid, { type: 'open', view: 'settings' }],
    ['Ctrl+/', ctrl('/'), grid, { type: 'open', view: 'shortcuts' }],
    ['Ctrl+? (Shift held)', ctrl('?', true), grid, { type: 'open', view: 'shortcuts' }],
    ['/ alone', press('/'), grid, null],
    ['Escape in the grid', press('Escape'), grid, null],
    ['Escape maximized', press('Escape'), maximized, { type: 'exitFocus' }],
    ['Escape fullscreen', press('Escape'), fullscreen, { type: 'exitFocus' }],
    ['Ctrl+Escape fullscreen', ctrl('Escape'), fullscreen, { type: 'exitFocus' }],
    ['Ctrl+G', ctrl('g'), active, null],
    ['Ctrl+Shift+Q', ctrl('Q', true), active, { type: 'quitEndingSessions' }],
    ['Ctrl+Q (a program\'s key)', ctrl('q'), active, null],
  ])('%s', (_name, event, state, expected) => {
    expect(shortcutAction(event, state)).toEqual(expected);
  });
});
