// Reading a saved state back: workspaces (also from the older single-workspace
// form) and the plan of which sessions to start again where. Pure.
import { newWorkspaceId } from './ids';
import { asLayoutNode, leaves, removeLeaf } from './layoutTree';
import type { FolderRecord, SessionKind, SpawnRequest, WorkspaceRecord } from './types';

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
export const objectOr = (v: unknown): Json => (isObject(v) ? v : {});
export const stringOr = <T>(v: unknown, fallback: T): string | T => (typeof v === 'string' ? v : fallback);
export const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const folderList = (v: unknown): FolderRecord[] =>
  Array.isArray(v) ? (v.filter((f) => isObject(f) && typeof f.id === 'string') as unknown as FolderRecord[]) : [];
const booleanMap = (v: unknown): Record<string, boolean> =>
  Object.fromEntries(Object.entries(objectOr(v)).filter(([, b]) => typeof b === 'boolean')) as Record<string, boolean>;
const KINDS: readonly string[] = ['claude', 'codex', 'shell'] satisfies SessionKind[];

/** A saved workspace, made safe for the views; its saved session ids do not survive a restart. */
function restoredWorkspace(raw: Json): WorkspaceRecord {
  const record: WorkspaceRecord = {
    ...raw,
    id: raw.id as string,
    name: stringOr(raw.name, ''),
    createdAt: typeof raw.createdAt === 'number' ? raw.createdAt : Date.now(),
    sessionOrder: [],
    folders: folderList(raw.folders),
    projectOrder: strings(raw.projectOrder),
    collapsed: booleanMap(raw.collapsed),
    layout: asLayoutNode(raw.layout),
  };
  if (raw.treeSelectionId !== undefined) record.treeSelectionId = stringOr(raw.treeSelectionId, null);
  if (raw.gridScope !== undefined) record.gridScope = (raw.gridScope === 'current' ? 'current' : 'all');
  return record;
}

/** The saved workspaces, or one "Default" workspace built from a state of the single-workspace form. */
export function restoreWorkspaces(saved: Json): { workspaces: WorkspaceRecord[]; activeId: string } {
  const list = saved.workspaces;
  if (Array.isArray(list) && list.length > 0 && list.every((w) => isObject(w) && typeof w.id === 'string')) {
    const workspaces = (list as Json[]).map(restoredWorkspace);
    const wanted = saved.active_workspace_id;
    const active = workspaces.find((w) => w.id === wanted) ?? workspaces[0];
    return { workspaces, activeId: active.id };
  }
  const single: WorkspaceRecord = {
    id: newWorkspaceId(),
    name: 'Default',
    createdAt: Date.now(),
    sessionOrder: [],
    folders: folderList(saved.folders),
    projectOrder: strings(saved.project_order),
    collapsed: booleanMap(saved.collapsed),
    layout: asLayoutNode(saved.layout),
  };
  return { workspaces: [single], activeId: single.id };
}

/** Saved sessions of a kind this version does not know, as they were read. */
export function foreignSessions(saved: Json): Json[] {
  const entries = Array.isArray(saved.sessions) ? saved.sessions.filter(isObject) : [];
  return entries.filter((e) => typeof e.kind === 'string' && !KINDS.includes(e.kind));
}

/** One saved session to start again, and the leaf of its workspace's saved tree it takes over. */
interface Restore {
  request: SpawnRequest;
  folderId: string;
  /** The session's id in the run that saved it (empty when not saved). */
  savedId: string;
}

/**
 * The saved sessions that can be started again, each matched to a leaf of its
 * workspace's saved tree. Leaves still name the previous run's ids; a session
 * takes the leaf of its own saved id, else the first unclaimed leaf that had
 * its label.
 */
export function planRestore(saved: Json, workspaces: readonly WorkspaceRecord[], activeId: string): Restore[] {
  const labels = objectOr(saved.session_labels);
  const openLeaves = new Map(workspaces.map((w) => [w.id, leaves(w.layout)]));
  const plan: Restore[] = [];
  for (const entry of Array.isArray(saved.sessions) ? saved.sessions.filter(isObject) : []) {
    const kind = entry.kind;
    if (typeof kind !== 'string' || !KINDS.includes(kind)) continue;
    const label = stringOr(entry.label, '');
    const workspaceId = workspaces.some((w) => w.id === entry.workspace_id) ? (entry.workspace_id as string) : activeId;
    const open = openLeaves.get(workspaceId) ?? [];
    const savedId = stringOr(entry.id, '');
    const own = savedId ? open.indexOf(savedId) : -1;
    const at = own >= 0 ? own : open.findIndex((id) => labels[id] === label);
    const leaf = at < 0 ? undefined : open.splice(at, 1)[0];
    const claudeSessionId = stringOr(entry.claude_session_id, '');
    const codexSessionId = stringOr(entry.codex_session_id, '');
    const startError = stringOr(entry.start_error, '');
    // Only a failed resume stays unstarted: a missing program or folder may be back.
    const failed = startError && entry.start_problem === 'resume' ? { reason: startError, problem: 'resume' as const } : null;
    const machine = stringOr(entry.machine, '');
    plan.push({
      request: {
        ...(machine ? { machine } : {}),
        label,
        cwd: stringOr(entry.cwd, ''),
        kind: kind as SessionKind,
        ...(claudeSessionId ? { claudeSessionId } : {}),
        ...(codexSessionId ? { codexSessionId } : {}),
        color: stringOr(entry.color, null),
        workspaceId,
        ...(leaf !== undefined ? { replacesLeaf: leaf } : {}),
        ...(failed ? { failed } : {}),
      },
      folderId: stringOr(entry.folder_id, ''),
      savedId,
    });
  }
  return plan;
}

/** The workspace's tree without the leaves that no restored session will take over. */
export function keepPlannedLeaves(w: WorkspaceRecord, plan: readonly Restore[]): WorkspaceRecord {
  const planned = new Set(plan.map((r) => r.request.replacesLeaf));
  const layout = leaves(w.layout).reduce((tree, leaf) => (planned.has(leaf) ? tree : removeLeaf(tree, leaf)), w.layout);
  return { ...w, layout };
}
