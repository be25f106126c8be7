// The sidebar's session tree: user folders, git projects and the playground,
// each split by branch, built from the store on every change. Pure.
import { groupKey, MACHINE_GROUP, PLAYGROUND } from '../store/visible';
import type { AppState, FolderRecord, SessionRecord } from '../store/types';
import { cwdBaseName } from '../sessions/paths';

export type GroupKind = 'folder' | 'project' | 'playground' | 'machine';

export interface TreeGroup {
  /** Folder id, project root path, the playground key, or a machine's key (its label is the destination). */
  id: string;
  kind: GroupKind;
  label: string;
  /** Where the group's "+" button starts sessions. */
  spawnCwd: string;
  /** Own sessions by git branch ("" for none), branches in first-use order. */
  branches: Map<string, SessionRecord[]>;
  /** Sub-folders (folders only), sorted. */
  children: TreeGroup[];
  custom: boolean;
  /** Id of the parent folder in the tree, null at the top level. */
  parentId: string | null;
}

export type TreeInputs = Pick<AppState, 'sessions' | 'order' | 'folders' | 'projectOrder' | 'currentCwd'>;

/** Key of a branch under `collapsed`: the empty branch has a name of its own. */
export const branchKey = (groupId: string, branch: string): string => `${groupId}::${branch || '_no_branch_'}`;

const HOME = /^\/(?:Users|home)\/[^/]+/;

/**
 * The home folder that sessions suggest: the "/Users/name" or "/home/name"
 * prefix of the first session cwd that has one, else of `currentCwd`, else
 * `fallback` (the user's profile folder).
 */
export function homeGuess(cwds: Iterable<string>, currentCwd: string, fallback: string): string {
  for (const cwd of cwds) {
    const found = HOME.exec(cwd);
    if (found) return found[0];
  }
  return HOME.exec(currentCwd)?.[0] ?? fallback;
}

/**
 * Parent of each folder as the tree shows it: a parent that is missing, or a
 * link that closes a cycle, makes the folder a top-level one. In a cycle the
 * folder listed first is the one cut loose.
 */
export function folderParents(folders: readonly FolderRecord[]): Map<string, string | null> {
  const byId = new Map<string, FolderRecord>();
  for (const f of folders) if (!byId.has(f.id)) byId.set(f.id, f);
  const parents = new Map<string, string | null>();
  for (const f of byId.values()) parents.set(f.id, f.parentId !== null && byId.has(f.parentId) && f.parentId !== f.id ? f.parentId : null);
  // Walk up from each folder in list order; a walk that meets itself cuts its start.
  for (const id of byId.keys()) {
    const seen = new Set<string>([id]);
    for (let up = parents.get(id) ?? null; up !== null; up = parents.get(up) ?? null) {
      if (seen.has(up)) {
        if (up === id) parents.set(id, null);
        break;
      }
      seen.add(up);
    }
  }
  return parents;
}

const collator = new Intl.Collator();

/** Sorts by position in `listed` (unlisted after all listed), then `tieBreak`, then label. */
function sortGroups(groups: TreeGroup[], listed: readonly string[], tieBreak: (g: TreeGroup) => number = () => 0) {
  const rank = new Map(listed.map((id, i) => [id, i] as const));
  const unlisted = listed.length;
  groups.sort(
    (a, b) =>
      (rank.get(a.id) ?? unlisted) - (rank.get(b.id) ?? unlisted) ||
      tieBreak(a) - tieBreak(b) ||
      collator.compare(a.label, b.label),
  );
}

/** The sorted top-level groups of the active workspace, each with its sub-folders. */
export function buildTree(input: TreeInputs, home: string): TreeGroup[] {
  const guess = homeGuess(
    (function* () {
      for (const id of input.order) {
        const cwd = input.sessions[id]?.cwd;
        if (cwd) yield cwd;
      }
    })(),
    input.currentCwd,
    home,
  );
  const parents = folderParents(input.folders);
  const groups = new Map<string, TreeGroup>();
  const group = (id: string, kind: GroupKind, label: string, spawnCwd: string): TreeGroup => {
    let g = groups.get(id);
    if (!g) {
      g = { id, kind, label, spawnCwd, branches: new Map(), children: [], custom: kind === 'folder', parentId: null };
      groups.set(id, g);
    }
    return g;
  };
  for (const f of input.folders) group(f.id, 'folder', f.name, guess).parentId = parents.get(f.id) ?? null;

  const placed = new Set<string>();
  for (const id of input.order) {
    const session = input.sessions[id];
    if (!session || placed.has(id)) continue;
    placed.add(id);
    const key = groupKey(session, input.folders);
    const g =
      groups.get(key) ??
      (key === PLAYGROUND
        ? group(PLAYGROUND, 'playground', 'Playground', session.cwd || guess)
        : key.startsWith(MACHINE_GROUP)
          ? group(key, 'machine', key.slice(MACHINE_GROUP.length), '')
          : group(key, 'project', cwdBaseName(key), key));
    const branch = session.gitBranch ?? '';
    const list = g.branches.get(branch);
    if (list) list.push(session);
    else g.branches.set(branch, [session]);
  }

  const roots: TreeGroup[] = [];
  for (const g of groups.values()) {
    if (g.parentId !== null) groups.get(g.parentId)!.children.push(g);
    else roots.push(g);
  }
  const childOrder = new Map(input.folders.map((f) => [f.id, f.childOrder ?? []] as const));
  for (const g of groups.values()) if (g.children.length > 1) sortGroups(g.children, childOrder.get(g.id) ?? []);
  sortGroups(roots, input.projectOrder, (g) => (g.kind === 'playground' ? 1 : 0));
  return roots;
}

/** Number of sessions in the group's own branches and in all of its sub-folders. */
export function sessionCount(g: TreeGroup): number {
  let n = 0;
  for (const list of g.branches.values()) n += list.length;
  for (const child of g.children) n += sessionCount(child);
  return n;
}

/** A folder with no session of its own or below it and no sub-folder. */
export const isEmptyFolder = (g: TreeGroup): boolean => g.children.length === 0 && sessionCount(g) === 0;

/** Top-level ids not yet in `projectOrder`, in tree order; appending them keeps their places. */
export function rootsMissingFromOrder(roots: readonly TreeGroup[], projectOrder: readonly string[]): string[] {
  const listed = new Set(projectOrder);
  return roots.map((g) => g.id).filter((id) => !listed.has(id));
}

/** Every group of the tree, depth first, with its depth. */
export function* walkGroups(roots: readonly TreeGroup[], depth = 0): Generator<[TreeGroup, number]> {
  for (const g of roots) {
    yield [g, depth];
    yield* walkGroups(g.children, depth + 1);
  }
}

export type TreeRow =
  | { kind: 'group'; group: TreeGroup; depth: number }
  | { kind: 'zone'; folderId: string; depth: number }
  | { kind: 'branch'; groupId: string; branch: string; depth: number; collapsible: boolean; collapsed: boolean }
  | { kind: 'session'; id: string; depth: number };

/** The rows the tree shows, top to bottom, with collapsed groups and branches left closed. */
export function treeRows(roots: readonly TreeGroup[], collapsed: Readonly<Record<string, boolean>>): TreeRow[] {
  const rows: TreeRow[] = [];
  const add = (g: TreeGroup, depth: number) => {
    rows.push({ kind: 'group', group: g, depth });
    if (collapsed[g.id]) return;
    const inner = depth + 1;
    if (g.kind === 'folder' && isEmptyFolder(g)) rows.push({ kind: 'zone', folderId: g.id, depth: inner });
    for (const child of g.children) add(child, inner);
    const several = g.branches.size > 1;
    for (const [branch, sessions] of g.branches) {
      const hasRow = branch !== '' && g.kind !== 'folder';
      const shut = hasRow && several && !!collapsed[branchKey(g.id, branch)];
      if (hasRow) rows.push({ kind: 'branch', groupId: g.id, branch, depth: inner, collapsible: several, collapsed: shut });
      if (shut) continue;
      // Under a branch row, one step deeper than it.
      const at = hasRow ? inner + 1 : inner;
      for (const s of sessions) rows.push({ kind: 'session', id: s.id, depth: at });
    }
  };
  for (const g of roots) add(g, 0);
  return rows;
}
