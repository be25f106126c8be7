import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';
import { SpawnFolderChip } from './SpawnFolderChip';

/** Shown by the grid when the sidebar scope hides every pane. */
export function WelcomeCard() {
  const title = useAppStore((s) => s.workspaces.find((w) => w.id === s.activeWorkspaceId)?.name ?? 'Welcome');
  const selected = useAppStore((s) => s.treeSelectionId !== null);
  return (
    <div className="workspace-card-wrap">
      <div className="workspace-card">
        <h2>{title}</h2>
        <p>
          {selected
            ? 'Nothing in this folder yet. Spawn a Claude or shell to fill it.'
            : 'View hidden. Click a folder or project in the sidebar to bring panes back, or spawn a new one below.'}
        </p>
        <SpawnFolderChip />
        <div className="spawn-buttons">
          <button className="accent-button" onClick={() => void spawnHere('claude')}>
            + Claude
          </button>
          <button className="plain-button" onClick={() => void spawnHere('shell')}>
            + Shell
          </button>
        </div>
      </div>
    </div>
  );
}
