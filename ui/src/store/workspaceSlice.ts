// Workspaces: each holds its own sessions, folders, tree state and tiling.
import { newWorkspaceId } from './ids';
import { foldWorkingCopy, loadWorkingCopy, type Slice } from './slice';
import type { WorkspaceActions, WorkspaceRecord } from './types';

/** The trimmed name, or the first free "Workspace N" counting from the number of workspaces plus one. */
export function workspaceName(existing: readonly WorkspaceRecord[], name?: string): string {
  const trimmed = name?.trim() ?? '';
  if (trimmed) return trimmed;
  const taken = new Set(existing.map((w) => w.name));
  let n = existing.length + 1;
  while (taken.has(`Workspace ${n}`)) n++;
  return `Workspace ${n}`;
}

export const workspaceSlice: Slice<WorkspaceActions> = (set, get) => ({
  addWorkspace(name) {
    const id = newWorkspaceId();
    set((s) => ({
      workspaces: [
        ...s.workspaces,
        {
          id,
          name: workspaceName(s.workspaces, name),
          createdAt: Date.now(),
          sessionOrder: [],
          folders: [],
          projectOrder: [],
          collapsed: {},
          layout: null,
        },
      ],
    }));
    get().switchWorkspace(id);
    return id;
  },

  switchWorkspace(id) {
    const s = get();
    const target = s.workspaces.find((w) => w.id === id);
    if (id === s.activeWorkspaceId || !target) return;
    set({ workspaces: foldWorkingCopy(s), ...loadWorkingCopy(target) });
    void get().persist();
  },

  renameWorkspace(id, name) {
    const trimmed = name.trim();
    if (!trimmed) return;
    set((s) => ({ workspaces: s.workspaces.map((w) => (w.id === id ? { ...w, name: trimmed } : w)) }));
    void get().persist();
  },

  async deleteWorkspace(id) {
    const start = get();
    if (start.workspaces.length <= 1 || !start.workspaces.some((w) => w.id === id)) return;
    const wasActive = start.activeWorkspaceId === id;
    const doomed = Object.values(start.sessions).filter((r) => r.workspaceId === id);
    for (const session of doomed) {
      try {
        await get().kill(session.id);
      } catch {
        // A session that cannot be killed is still forgotten with its workspace.
      }
    }
    const s = get();
    const remaining = s.workspaces.filter((w) => w.id !== id);
    if (remaining.length === 0) return;
    if (s.activeWorkspaceId === id) {
      set({ workspaces: remaining, ...loadWorkingCopy(remaining[0]) });
    } else {
      set({ workspaces: remaining });
      if (wasActive) get().switchWorkspace(remaining[0].id);
    }
    void get().persist();
  },
});
