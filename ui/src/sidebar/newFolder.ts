// Making a folder in the tree: a name no folder has yet, and the new row
// opens in rename mode so the user names it at once.
import { useAppStore } from '../store';

/** "New Folder", else "New Folder 2", "New Folder 3", … — the first that no folder is called. */
export function freshFolderName(taken: Iterable<string>, base = 'New Folder'): string {
  const names = new Set(taken);
  if (!names.has(base)) return base;
  for (let n = 2; ; n++) if (!names.has(`${base} ${n}`)) return `${base} ${n}`;
}

let renameNext: string | null = null;

/** Creates a folder (under `parentId`, which opens) and asks its row to start renaming. */
export function createFolder(parentId: string | null = null): string {
  const s = useAppStore.getState();
  const id = s.addFolder(freshFolderName(s.folders.map((f) => f.name)), parentId);
  if (parentId) s.setCollapsed(parentId, false);
  renameNext = id;
  return id;
}

/** Whether the row of folder `id`, as it first appears, starts renaming; asked once. */
export function takeRenameRequest(id: string): boolean {
  if (renameNext !== id) return false;
  renameNext = null;
  return true;
}
