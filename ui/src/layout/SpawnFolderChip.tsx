import { chooseFolder } from '../bridge/dialogs';
import { useAppStore } from '../store';
import { FolderPath } from './FolderPath';

/** Opens the folder chooser; a chosen folder becomes the spawn folder. */
export async function pickSpawnFolder(): Promise<string | null> {
  try {
    const folder = await chooseFolder();
    if (folder) useAppStore.getState().setCurrentCwd(folder);
    return folder || null;
  } catch {
    return null;
  }
}

/** The spawn folder in short form; a click changes it. */
export function SpawnFolderChip({ title = 'Click to change spawn folder' }: { title?: string }) {
  const cwd = useAppStore((s) => s.currentCwd);
  return (
    <button className="folder-chip" title={`${cwd || '~'}\n${title}`} onClick={() => void pickSpawnFolder()}>
      <span aria-hidden="true">📁</span>
      <FolderPath path={cwd} />
    </button>
  );
}
