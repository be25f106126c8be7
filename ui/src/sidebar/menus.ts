// The items of the tree's context menus, as data. Pure.
import type { FolderRecord, SessionKind } from '../store/types';

export type MenuAction =
  | { act: 'rename' }
  | { act: 'newSubFolder' }
  | { act: 'deleteFolder' }
  | { act: 'none' }
  | { act: 'unfile' }
  | { act: 'moveTo'; folderId: string }
  | { act: 'kill' }
  | { act: 'newWorktree'; agent: SessionKind }
  | { act: 'pruneWorktrees' }
  | { act: 'review' };

export interface MenuEntry {
  label: string;
  action: MenuAction;
  danger?: boolean;
}

/** Rename, new sub-folder, and delete — which only an empty folder allows. */
export function folderMenu(empty: boolean): MenuEntry[] {
  return [
    { label: 'Rename', action: { act: 'rename' } },
    { label: 'New sub-folder', action: { act: 'newSubFolder' } },
    empty
      ? { label: 'Delete folder', action: { act: 'deleteFolder' }, danger: true }
      : { label: 'Delete folder (empty first)', action: { act: 'none' }, danger: true },
  ];
}

/** A git project: an agent in a new worktree, and forgetting worktrees whose folder is gone. */
export function projectMenu(): MenuEntry[] {
  return [
    { label: 'Claude in a new worktree…', action: { act: 'newWorktree', agent: 'claude' } },
    { label: 'Codex in a new worktree…', action: { act: 'newWorktree', agent: 'codex' } },
    { label: 'Shell in a new worktree…', action: { act: 'newWorktree', agent: 'shell' } },
    { label: 'Prune vanished worktrees', action: { act: 'pruneWorktrees' } },
  ];
}

/** Review (in a git repository), rename, the folder moves (every folder but its own, in list order), then kill. */
export function sessionMenu(filedIn: string | null, folders: readonly FolderRecord[], inGit = false): MenuEntry[] {
  const items: MenuEntry[] = inGit ? [{ label: 'Review changes', action: { act: 'review' } }] : [];
  items.push({ label: 'Rename', action: { act: 'rename' } });
  if (filedIn) items.push({ label: 'Remove from folder', action: { act: 'unfile' } });
  for (const f of folders) {
    if (f.id !== filedIn) items.push({ label: `Move to "${f.name}"`, action: { act: 'moveTo', folderId: f.id } });
  }
  items.push({ label: 'Kill', action: { act: 'kill' }, danger: true });
  return items;
}
