// Which group a session belongs to and which panes the views show. Pure.
import type { AppState, FolderRecord, SessionRecord } from './types';

/** Group of sessions that sit in no folder and no git project. */
export const PLAYGROUND = '__playground__';

/** The start of the group key of another machine's sessions; the ssh destination follows. */
export const MACHINE_GROUP = '__machine__:';

/**
 * The session's existing folder, else its machine (when not this one), else
 * its git project (a worktree's is the repository it belongs to), else the
 * playground.
 */
export function groupKey(
  session: Pick<SessionRecord, 'folderId' | 'projectRoot' | 'worktreeOf' | 'machine'>,
  folders: readonly FolderRecord[],
): string {
  const folderId = session.folderId;
  if (folderId && folders.some((f) => f.id === folderId)) return folderId;
  if (session.machine !== undefined) return MACHINE_GROUP + session.machine;
  return session.worktreeOf || session.projectRoot || PLAYGROUND;
}

/** The folder and all of its descendants, by repeated passes until nothing is added. */
export function folderClosure(folders: readonly FolderRecord[], id: string): Set<string> {
  const set = new Set([id]);
  for (let added = true; added; ) {
    added = false;
    for (const f of folders) {
      if (f.parentId !== null && set.has(f.parentId) && !set.has(f.id)) {
        set.add(f.id);
        added = true;
      }
    }
  }
  return set;
}

export type VisibleInputs = Pick<AppState, 'order' | 'sessions' | 'folders' | 'gridScope' | 'treeSelectionId'>;

/** Ids of `order` the grid and focus views show, in `order`. */
export function visiblePanes(state: VisibleInputs): string[] {
  if (state.gridScope === 'all') return state.order;
  const selection = state.treeSelectionId;
  if (!selection) return [];
  const selected = selection.startsWith('folder:') ? folderClosure(state.folders, selection) : new Set([selection]);
  return state.order.filter((id) => {
    const session = state.sessions[id];
    return session !== undefined && selected.has(groupKey(session, state.folders));
  });
}
