// The interface's one store. Views select single fields with `useAppStore`;
// timers, the bridge and tests use `useAppStore.getState()` / `setState()`.
import { create } from 'zustand';
import { agentSlice } from './agentSlice';
import { DEFAULT_SETTINGS } from './constants';
import { layoutSlice } from './layoutSlice';
import { machineSlice } from './machineSlice';
import { persistSlice } from './persistSlice';
import { sessionSlice } from './sessionSlice';
import type { AppState, AppStore } from './types';
import { settingsSlice } from './settingsSlice';
import { treeSlice } from './treeSlice';
import { workspaceSlice } from './workspaceSlice';

export * from './types';
export { ACCENTS, DEFAULT_SETTINGS, PALETTE } from './constants';
export { folderClosure, groupKey, MACHINE_GROUP, PLAYGROUND, visiblePanes } from './visible';

function initialState(): AppState {
  return {
    sessions: {},
    order: [],
    layout: null,
    activeId: null,
    currentCwd: '',
    autoTile: true,
    sidebarCollapsed: false,
    focusMode: 'grid',
    focusId: null,
    hookSettingsPath: null,
    searchVisibleFor: null,
    workspaces: [],
    activeWorkspaceId: '',
    folders: [],
    projectOrder: [],
    collapsed: {},
    treeSelectionId: null,
    gridScope: 'all',
    settings: { ...DEFAULT_SETTINGS },
    cachedUsage: null,
    cachedHistory: null,
    tasks: [],
    ready: false,
    stateFileProblem: null,
    foreignSessions: [],
    machines: {},
  };
}

/** A fresh store; the page uses the one below. */
export function createAppStore() {
  return create<AppStore>()((...a) => ({
    ...initialState(),
    ...persistSlice(...a),
    ...sessionSlice(...a),
    ...agentSlice(...a),
    ...layoutSlice(...a),
    ...workspaceSlice(...a),
    ...treeSlice(...a),
    ...settingsSlice(...a),
    ...machineSlice(...a),
  }));
}

export const useAppStore = createAppStore();
