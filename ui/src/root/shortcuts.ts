// The window's keyboard shortcuts as a table, and the pure choice of what a
// key press does in a given state. "Mod" is Ctrl or Cmd.
import type { AppStore } from '../store';

/** The root's own views, each opened by a flag. */
export type ModalView = 'search' | 'history' | 'usage' | 'settings' | 'shortcuts';

export type ShortcutAction =
  | { type: 'toggleSidebar' }
  | { type: 'quitEndingSessions' }
  | { type: 'openPaneSearch'; id: string }
  | { type: 'exitFocus' }
  | { type: 'open'; view: ModalView };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

type ShortcutState = Pick<AppStore, 'activeId' | 'focusMode'>;

interface Shortcut {
  /** Key values, compared case-insensitively. */
  keys: readonly string[];
  mod: boolean;
  /** Whether Shift must be down (true) or up (false); not examined when absent. */
  shift?: boolean;
  action(state: ShortcutState): ShortcutAction | null;
}

const open = (view: ModalView) => (): ShortcutAction => ({ type: 'open', view });

const SHORTCUTS: readonly Shortcut[] = [
  { keys: ['b'], mod: true, action: () => ({ type: 'toggleSidebar' }) },
  {
    keys: ['f'],
    mod: true,
    shift: false,
    action: (s) => (s.activeId === null ? null : { type: 'openPaneSearch', id: s.activeId }),
  },
  { keys: ['f'], mod: true, shift: true, action: open('search') },
  { keys: ['y'], mod: true, shift: false, action: open('history') },
  { keys: ['u'], mod: true, shift: false, action: open('usage') },
  { keys: [','], mod: true, action: open('settings') },
  { keys: ['?', '/'], mod: true, action: open('shortcuts') },
  { keys: ['q'], mod: true, shift: true, action: () => ({ type: 'quitEndingSessions' }) },
  { keys: ['escape'], mod: false, action: (s) => (s.focusMode === 'grid' ? null : { type: 'exitFocus' }) },
];

function matches(shortcut: Shortcut, press: KeyPress): boolean {
  if (!shortcut.keys.includes(press.key.toLowerCase())) return false;
  if (!shortcut.mod) return true;
  if (!press.ctrlKey && !press.metaKey) return false;
  return shortcut.shift === undefined || shortcut.shift === press.shiftKey;
}

/** What the key press does in this state; null leaves the key alone. */
export function shortcutAction(press: KeyPress, state: ShortcutState): ShortcutAction | null {
  for (const shortcut of SHORTCUTS) {
    if (!matches(shortcut, press)) continue;
    const action = shortcut.action(state);
    if (action) return action;
  }
  return null;
}
