// The title strip's trail: workspace, then the group in view. Pure.
import { groupKey, MACHINE_GROUP, PLAYGROUND, type AppState } from '../store';

export type BreadcrumbInputs = Pick<
  AppState,
  'workspaces' | 'activeWorkspaceId' | 'treeSelectionId' | 'gridScope' | 'activeId' | 'sessions' | 'folders'
>;

/** Folder names from the top-level folder down to `id`; a repeat or a missing parent ends the climb. */
function folderPath(folders: AppState['folders'], id: string): string[] {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const names: string[] = [];
  const seen = new Set<string>();
  for (let at: string | null = id; at !== null && !seen.has(at); ) {
    const folder = byId.get(at);
    if (!folder) break;
    seen.add(at);
    names.unshift(folder.name);
    at = folder.parentId;
  }
  return names;
}

function groupInView(s: BreadcrumbInputs): string | null {
  if (s.treeSelectionId) return s.treeSelectionId;
  if (s.gridScope === 'current' || s.activeId === null) return null;
  const session = s.sessions[s.activeId];
  return session ? groupKey(session, s.folders) : null;
}

function groupSegments(s: BreadcrumbInputs): string[] {
  const group = groupInView(s);
  if (group === null) return [];
  if (group === PLAYGROUND) return ['Playground'];
  if (group.startsWith(MACHINE_GROUP)) return [group.slice(MACHINE_GROUP.length)];
  if (group.startsWith('folder:')) return folderPath(s.folders, group);
  return [group.split('/').pop() || group];
}

/** The segments, in order: the workspace's name (when one is active), then the group's. */
export function breadcrumb(s: BreadcrumbInputs): string[] {
  const workspace = s.workspaces.find((w) => w.id === s.activeWorkspaceId);
  return [...(workspace ? [workspace.name] : []), ...groupSegments(s)];
}
