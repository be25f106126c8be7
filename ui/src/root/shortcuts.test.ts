import type { Command } from '../layout/keyMap';
import type { SessionRecord, WorkspaceRecord } from '../store';
import { shortcutAction, type ShortcutAction, type ShortcutState } from './shortcuts';

const workspace = (id: string) => ({ id }) as WorkspaceRecord;

function state(patch: Partial<ShortcutState> = {}): ShortcutState {
  const order = ['a', 'b', 'c'];
  return {
    activeId: 'b',
    focusMode: 'grid',
    order,
    sessions: Object.fromEntries(order.map((id) => [id, { id } as SessionRecord])),
    folders: [],
    gridScope: 'all',
    treeSelectionId: null,
    workspaces: [workspace('ws:1'), workspace('ws:2'), workspace('ws:3')],
    activeWorkspaceId: 'ws:1',
    ...patch,
  };
}

describe('shortcutAction', () => {
  it.each<[string, Command, Partial<ShortcutState>, ShortcutAction | null]>([
    ['find in the active pane', 'findInPane', {}, { type: 'openPaneSearch', id: 'b' }],
    ['find with no active pane leaves the key alone', 'findInPane', { activeId: null }, null],
    ['close the active pane', 'closePane', {}, { type: 'close', id: 'b' }],
    ['close with no active pane', 'closePane', { activeId: null }, null],
    ['next pane', 'nextPane', {}, { type: 'goToPane', id: 'c' }],
    ['next pane goes round', 'nextPane', { activeId: 'c' }, { type: 'goToPane', id: 'a' }],
    ['previous pane goes round', 'previousPane', { activeId: 'a' }, { type: 'goToPane', id: 'c' }],
    ['next pane with none active is the first', 'nextPane', { activeId: null }, { type: 'goToPane', id: 'a' }],
    ['previous pane with none active is the last', 'previousPane', { activeId: null }, { type: 'goToPane', id: 'c' }],
    ['next pane with none shown', 'nextPane', { gridScope: 'current' }, null],
    ['maximize the active pane', 'maximizePane', {}, { type: 'maximize', id: 'b' }],
    ['the same key leaves a focus mode', 'maximizePane', { focusMode: 'fullscreen' }, { type: 'exitFocus' }],
    ['next workspace', 'nextWorkspace', {}, { type: 'switchWorkspace', id: 'ws:2' }],
    ['previous workspace goes round', 'previousWorkspace', {}, { type: 'switchWorkspace', id: 'ws:3' }],
    ['a single workspace has no next', 'nextWorkspace', { workspaces: [workspace('ws:1')] }, null],
    ['new Claude pane', 'newClaude', {}, { type: 'spawn', kind: 'claude' }],
    ['Escape in the grid does nothing', 'leaveFocus', {}, null],
    ['Escape maximized', 'leaveFocus', { focusMode: 'maximized' }, { type: 'exitFocus' }],
    ['usage', 'usage', {}, { type: 'open', view: 'usage' }],
    ['quit ends every session', 'quit', {}, { type: 'quitEndingSessions' }],
  ])('%s', (_name, command, patch, expected) => {
    expect(shortcutAction(command, state(patch))).toEqual(expected);
  });
});
