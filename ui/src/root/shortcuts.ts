// The window's keyboard shortcuts as a table. "Mod" is Ctrl or Cmd; a
// combination with Mod and without "Shift" requires Shift to be up.
import type { AppStore } from '../store';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface Shortcut {
  keys: string;
  when(state: AppStore): boolean;
  perform(state: AppStore): void;
}

export const SHORTCUTS: readonly Shortcut[] = [
  {
    keys: 'Mod+F',
    when: (s) => s.activeId !== null,
    perform: (s) => s.openSearch(s.activeId!),
  },
  {
    keys: 'Escape',
    when: (s) => s.focusMode !== 'grid',
    perform: (s) => s.exitFocus(),
  },
];

export function keysMatch(keys: string, press: KeyPress): boolean {
  const parts = keys.split('+');
  const key = parts.pop()!;
  if (press.key.toLowerCase() !== key.toLowerCase()) return false;
  if (!parts.includes('Mod')) return parts.length === 0;
  return (press.ctrlKey || press.metaKey) && press.shiftKey === parts.includes('Shift');
}

/** The shortcut a key press triggers in this state, if any. */
export function findShortcut(press: KeyPress, state: AppStore, table: readonly Shortcut[] = SHORTCUTS) {
  return table.find((s) => keysMatch(s.keys, press) && s.when(state));
}
