import { shortcutLabel } from './shortcutLabel';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';

describe('shortcutLabel', () => {
  it.each([
    ['⌘B', LINUX, 'Ctrl+B'],
    ['⌘⇧F', LINUX, 'Ctrl+Shift+F'],
    ['⌘,', LINUX, 'Ctrl+,'],
    ['⌥⌘K', LINUX, 'Alt+Ctrl+K'],
    ['⌃⌘Q', LINUX, 'Ctrl+Q'],
    ['⌘⌃⌘Z', LINUX, 'Ctrl+Z'],
    ['Esc', LINUX, 'Esc'],
    ['⌘⇧F', MAC, '⌘⇧F'],
    ['⌘B', 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', '⌘B'],
    ['⌘B', 'Mozilla/5.0 (iPhone)', '⌘B'],
    ['⌘B', 'Mozilla/5.0 (iPod touch)', '⌘B'],
  ])('%s under %s → %s', (keys, agent, label) => {
    expect(shortcutLabel(keys, agent)).toBe(label);
  });
});
