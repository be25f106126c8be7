// What each command of the key map does in a given state. Pure.
import type { Command } from '../layout/keyMap';
import { visiblePanes, type AppStore } from '../store';

/** The root's own views, each opened by a flag. */
export type ModalView = 'search' | 'history' | 'usage' | 'settings' | 'shortcuts';

export type ShortcutAction =
  | { type: 'toggleSidebar' }
  | { type: 'quitEndingSessions' }
  | { type: 'openPaneSearch'; id: string }
  | { type: 'exitFocus' }
  | { type: 'open'; view: ModalView }
  | { type: 'spawn'; kind: 'claude' | 'shell' }
  | { type: 'close'; id: string }
  | { type: 'goToPane'; id: string }
  | { type: 'maximize'; id: string }
  | { type: 'switchWorkspace'; id: string }
  | { type: 'copy' }
  | { type: 'paste' };

export type ShortcutState = Pick<
  AppStore,
  'activeId' | 'focusMode' | 'order' | 'sessions' | 'folders' | 'gridScope' | 'treeSelectionId' | 'workspaces' | 'activeWorkspaceId'
>;

/** The member `step` places after `current` in `list`, round; from outside the list, the first or the last. */
function stepThrough(list: readonly string[], current: string | null, step: 1 | -1): string | null {
  if (list.length === 0) return null;
  const at = current === null ? -1 : list.indexOf(current);
  if (at < 0) return step === 1 ? list[0] : list[list.length - 1];
  return list[(at + step + list.length) % list.length];
}

function nextPane(s: ShortcutState, step: 1 | -1): ShortcutAction | null {
  const id = stepThrough(visiblePanes(s), s.activeId, step);
  return id === null ? null : { type: 'goToPane', id };
}

function nextWorkspace(s: ShortcutState, step: 1 | -1): ShortcutAction | null {
  if (s.workspaces.length < 2) return null;
  const id = stepThrough(s.workspaces.map((w) => w.id), s.activeWorkspaceId, step);
  return id === null ? null : { type: 'switchWorkspace', id };
}

const open = (view: ModalView) => (): ShortcutAction => ({ type: 'open', view });

const ACTIONS: Record<Command, (s: ShortcutState) => ShortcutAction | null> = {
  toggleSidebar: () => ({ type: 'toggleSidebar' }),
  findInPane: (s) => (s.activeId === null ? null : { type: 'openPaneSearch', id: s.activeId }),
  searchConversations: open('search'),
  history: open('history'),
  usage: open('usage'),
  settings: open('settings'),
  shortcuts: open('shortcuts'),
  newClaude: () => ({ type: 'spawn', kind: 'claude' }),
  newShell: () => ({ type: 'spawn', kind: 'shell' }),
  closePane: (s) => (s.activeId === null ? null : { type: 'close', id: s.activeId }),
  nextPane: (s) => nextPane(s, 1),
  previousPane: (s) => nextPane(s, -1),
  maximizePane: (s) =>
    s.focusMode !== 'grid' ? { type: 'exitFocus' } : s.activeId === null ? null : { type: 'maximize', id: s.activeId },
  nextWorkspace: (s) => nextWorkspace(s, 1),
  previousWorkspace: (s) => nextWorkspace(s, -1),
  copy: () => ({ type: 'copy' }),
  paste: () => ({ type: 'paste' }),
  leaveFocus: (s) => (s.focusMode === 'grid' ? null : { type: 'exitFocus' }),
  quit: () => ({ type: 'quitEndingSessions' }),
};

/** What the command does in this state; null leaves the key alone. */
export function shortcutAction(command: Command, state: ShortcutState): ShortcutAction | null {
  return ACTIONS[command](state);
}
