import { KEY_MAP, bindingFor, keyLabel, withKey, type KeyPress } from './keyMap';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code: /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : '',
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});
const ctrl = (key: string, shiftKey = false) => press(key, { ctrlKey: true, shiftKey });
const cmd = (key: string, shiftKey = false) => press(key, { metaKey: true, shiftKey });

describe('bindingFor', () => {
  it.each<[string, KeyPress, string, string | undefined]>([
    ['Ctrl+Shift+F finds in the pane', ctrl('F', true), LINUX, 'findInPane'],
    ['Ctrl+Shift+S searches the conversations', ctrl('S', true), LINUX, 'searchConversations'],
    ['Ctrl+Shift+T starts a shell', ctrl('T', true), LINUX, 'newShell'],
    ['Ctrl+Shift+PageDown is the next workspace', ctrl('PageDown', true), LINUX, 'nextWorkspace'],
    ['Ctrl+Tab is the next pane', ctrl('Tab'), LINUX, 'nextPane'],
    ['Ctrl+Shift+Tab is the previous pane', ctrl('Tab', true), LINUX, 'previousPane'],
    ['Ctrl+Shift+Tab as GTK reports it', { ...ctrl('Unidentified', true), code: 'Tab' }, LINUX, 'previousPane'],
    ['Ctrl+, opens the settings', ctrl(','), LINUX, 'settings'],
    ['Ctrl+/ opens the cheat sheet', ctrl('/'), LINUX, 'shortcuts'],
    ['Ctrl+? (Shift+/) opens it too', ctrl('?', true), LINUX, 'shortcuts'],
    ['Ctrl+Shift+C copies', ctrl('C', true), LINUX, 'copy'],
    ['Escape', press('Escape'), LINUX, 'leaveFocus'],
    ['a Cyrillic layout: the F key types А', { ...ctrl('А', true), code: 'KeyF' }, LINUX, 'findInPane'],
    // Keys the programs in a pane own go through untouched.
    ...(['b', 'f', 'u', 'y', 'r', 'w', 'c', 'v', 'd', 't', 'n', 's', 'h'] as const).map(
      (key): [string, KeyPress, string, undefined] => [`Ctrl+${key.toUpperCase()} belongs to the program`, ctrl(key), LINUX, undefined],
    ),
    ['Ctrl+PageDown belongs to the program (vim)', ctrl('PageDown'), LINUX, undefined],
    ['Ctrl+Shift+U belongs to the input method', ctrl('U', true), LINUX, undefined],
    ['Ctrl+Shift+E belongs to the input method', ctrl('E', true), LINUX, undefined],
    ['Ctrl+Alt+F is no shortcut', press('f', { ctrlKey: true, altKey: true }), LINUX, undefined],
    ['Super+F is no shortcut outside Apple systems', cmd('f'), LINUX, undefined],
    ['Shift+Tab belongs to the program', press('Tab', { shiftKey: true }), LINUX, undefined],
    ['Cmd+F on a Mac', cmd('f'), MAC, 'findInPane'],
    ['Cmd+Shift+F on a Mac', cmd('F', true), MAC, 'searchConversations'],
    ['Ctrl+F on a Mac belongs to the program', ctrl('f'), MAC, undefined],
    ['Ctrl+Tab on a Mac', ctrl('Tab'), MAC, 'nextPane'],
  ])('%s', (_name, event, agent, command) => {
    expect(bindingFor(event, agent)?.command).toBe(command);
  });

  it('gives every binding its own keys on each system', () => {
    for (const system of ['other', 'apple'] as const) {
      const all = KEY_MAP.flatMap((b) => b[system]);
      expect(new Set(all).size).toBe(all.length);
    }
  });
});

describe('keyLabel', () => {
  it.each([
    ['findInPane', LINUX, 'Ctrl+Shift+F'],
    ['findInPane', MAC, '⌘F'],
    ['shortcuts', LINUX, 'Ctrl+/'],
    ['toggleSidebar', 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', '⌘B'],
  ] as const)('%s under %s is %s', (command, agent, label) => {
    expect(keyLabel(command, agent)).toBe(label);
  });

  it('adds the key to a tooltip', () => {
    expect(withKey('Hide sidebar', 'toggleSidebar', LINUX)).toBe('Hide sidebar (Ctrl+Shift+B)');
  });
});
