import { shortcutLabel } from './shortcutLabel';

describe('shortcutLabel', () => {
  it.each([
    ['⌘B', 'X11; Linux x86_64', 'Ctrl+B'],
    ['⌘⇧F', 'Windows NT 10.0', 'Ctrl+Shift+F'],
    ['⌃⌘K', 'X11; Linux', 'Ctrl+K'],
    ['⌥⌘,', 'X11; Linux', 'Alt+Ctrl+,'],
    ['⌘?', 'Macintosh; Intel Mac OS X', '⌘?'],
  ])('%s on %s', (keys, agent, expected) => {
    expect(shortcutLabel(keys, agent)).toBe(expected);
  });
});
