// What dragging in the session tree changes: the store calls for a dragged
// group or session over a target, judged by the state before the move. Pure.
import { buildTree, walkGroups, type TreeGroup, type TreeInputs } from '../layout/sessionTree';
import { groupKey } from '../store/visible';

export type DragItem = { kind: 'group'; id: string } | { kind: 'session'; id: string };
export type DropTarget = DragItem | { kind: 'zone'; id: string };

export type TreeCall =
  | { op: 'setProjectOrder'; ids: string[] }
  | { op: 'setFolderChildOrder'; id: string; ids: string[] }
  | { op: 'setSessionFolder'; sessionId: string; folderId: string | null }
  | { op: 'reorderSessions'; ids: string[] };

/** `ids` with `moved` taken out and put at the index `target` had; null when nothing moves. */
export function moveToIndexOf(ids: readonly string[], moved: string, target: string): string[] | null {
  const from = ids.indexOf(moved);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const next = ids.filter((id) => id !== moved);
  next.splice(to, 0, moved);
  return next;
}

function groupCalls(roots: TreeGroup[], dragged: string, target: string): TreeCall[] {
  const all = new Map([...walkGroups(roots)].map(([g]) => [g.id, g] as const));
  const a = all.get(dragged);
  const b = all.get(target);
  if (!a || !b || a.parentId !== b.parentId) return [];
  const siblings = a.parentId === null ? roots : all.get(a.parentId)!.children;
  const ids = moveToIndexOf(
    siblings.map((g) => g.id),
    dragged,
    target,
  );
  if (!ids) return [];
  return [a.parentId === null ? { op: 'setProjectOrder', ids } : { op: 'setFolderChildOrder', id: a.parentId, ids }];
}

function sessionCalls(state: TreeInputs, dragged: string, target: DropTarget): TreeCall[] {
  const session = state.sessions[dragged];
  if (!session) return [];
  const folderIds = new Set(state.folders.map((f) => f.id));
  let targetGroup: string;
  if (target.kind === 'session') {
    const other = state.sessions[target.id];
    if (!other || target.id === dragged) return [];
    targetGroup = groupKey(other, state.folders);
  } else {
    targetGroup = target.id;
  }
  const ownGroup = groupKey(session, state.folders);
  const targetIsFolder = folderIds.has(targetGroup);
  const calls: TreeCall[] = [];
  if (targetGroup !== ownGroup) {
    // A session can be filed into a folder or taken out of one, never put into a project.
    const folderId = targetIsFolder ? targetGroup : null;
    if ((session.folderId ?? null) !== folderId) calls.push({ op: 'setSessionFolder', sessionId: dragged, folderId });
  }
  if (target.kind === 'session' && (targetGroup === ownGroup || targetIsFolder === folderIds.has(ownGroup))) {
    const ids = moveToIndexOf(state.order, dragged, target.id);
    if (ids) calls.push({ op: 'reorderSessions', ids });
  }
  return calls;
}

/** The store calls for `dragged` arriving over `target`; none for a target it cannot use. */
export function dragCalls(state: TreeInputs, dragged: DragItem, target: DropTarget): TreeCall[] {
  if (dragged.kind === 'session') return sessionCalls(state, dragged.id, target);
  if (target.kind !== 'group') return [];
  // Only the shape and order of the groups matter here, not where they spawn.
  return groupCalls(buildTree(state, '/'), dragged.id, target.id);
}
