// Shared plumbing of the store's slices.
import type { StateCreator } from 'zustand';
import type { AppState, AppStore, SessionRecord, WorkspaceRecord } from './types';

export type Slice<T> = StateCreator<AppStore, [], [], T>;
export type SetState = Parameters<Slice<unknown>>[0];

/** Fields that belong to the active workspace while it is on screen. */
type WorkingCopy = Pick<
  AppState,
  'activeWorkspaceId' | 'order' | 'folders' | 'projectOrder' | 'collapsed' | 'layout' | 'treeSelectionId' | 'gridScope'
>;

/** The workspace list with the active workspace's working copy folded back in. */
export function foldWorkingCopy(s: AppState): WorkspaceRecord[] {
  return s.workspaces.map((w) =>
    w.id === s.activeWorkspaceId
      ? {
          ...w,
          sessionOrder: s.order,
          folders: s.folders,
          projectOrder: s.projectOrder,
          collapsed: s.collapsed,
          layout: s.layout,
          treeSelectionId: s.treeSelectionId,
          gridScope: s.gridScope,
        }
      : w,
  );
}

/** The state fields that put `w` on screen. */
export function loadWorkingCopy(w: WorkspaceRecord): WorkingCopy & Pick<AppState, 'activeId' | 'focusMode' | 'focusId'> {
  return {
    activeWorkspaceId: w.id,
    order: w.sessionOrder,
    folders: w.folders,
    projectOrder: w.projectOrder,
    collapsed: w.collapsed,
    layout: w.layout,
    treeSelectionId: w.treeSelectionId ?? null,
    gridScope: w.gridScope ?? 'all',
    activeId: w.sessionOrder.at(-1) ?? null,
    focusMode: 'grid',
    focusId: null,
  };
}

/** A list without repeats, each id at its first place. */
export const unique = (ids: readonly string[]): string[] => [...new Set(ids)];

type Patch = Partial<SessionRecord>;

/**
 * Applies per-session patches in one state change, skipping sessions that are
 * gone and fields that already hold the value (absent counts as null). Answers
 * whether anything changed; nothing is stored when nothing did.
 */
export function patchSessions(set: SetState, patches: ReadonlyMap<string, Patch>): boolean {
  if (patches.size === 0) return false;
  let changed = false;
  set((s) => {
    let sessions: Record<string, SessionRecord> | null = null;
    for (const [id, patch] of patches) {
      const record = s.sessions[id];
      if (!record) continue;
      const differs = (Object.keys(patch) as (keyof Patch)[]).some((k) => (record[k] ?? null) !== (patch[k] ?? null));
      if (!differs) continue;
      sessions ??= { ...s.sessions };
      sessions[id] = { ...record, ...patch };
    }
    if (!sessions) return s;
    changed = true;
    return { sessions };
  });
  return changed;
}
