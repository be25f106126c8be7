import type { SessionKind } from '../store/types';
import { CLAUDE_NEWLINE, remappedKey } from './keys';

const key = (k: string, mods: Partial<Record<'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey', boolean>> = {}) => ({
  key: k,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe('remappedKey', () => {
  it.each<[SessionKind, ReturnType<typeof key>, string | undefined]>([
    ['claude', key('Enter', { shiftKey: true }), CLAUDE_NEWLINE],
    ['claude', key('Enter'), undefined],
    ['claude', key('Enter', { shiftKey: true, ctrlKey: true }), undefined],
    ['claude', key('Enter', { shiftKey: true, altKey: true }), undefined],
    ['claude', key('a', { shiftKey: true }), undefined],
    ['codex', key('Enter', { shiftKey: true }), undefined],
    ['shell', key('Enter', { shiftKey: true }), undefined],
  ])('%s pane, %j → %j', (kind, event, bytes) => {
    expect(remappedKey(kind, event)).toBe(bytes);
  });

  it('sends ESC CR, which Claude Code reads as a new line', () => {
    expect([...CLAUDE_NEWLINE].map((c) => c.charCodeAt(0))).toEqual([0x1b, 0x0d]);
  });
});
